#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "bam/header/BamFile.h"
#include "bam/header/BamHeader.h"
#include "bam/io/QueryBase.h"
#include "bam/record/BamRecord.h"
#include "core/runfiles/PinnedInput.h"

struct htsFile;
struct bam1_t;

namespace Veskor::BAM {

// The decompression threads of one reader, given by its owner: a pool of `count` threads of its
// own, none for 0 or less.
struct ReaderThreads
{
    int count = 0;
};

// Reads the records of one BAM file in file order; every record it yields shares the
// reader's header. Used by one thread at a time.
class BamReader : public internal::QueryBase<BamRecord>
{
public:
    // Opens the named file ("-" is standard input) and reads its header; decompresses on
    // `threads`. Throws std::runtime_error when it cannot be opened, is empty or not BGZF, is not
    // BAM, has no readable header, or its threads cannot be started.
    explicit BamReader(std::string fileName, ReaderThreads threads = {});
    // The same for the file of `pin`, opened through it. Throws as above, and the pin's error.
    explicit BamReader(const Utility::PinnedInput& pin, ReaderThreads threads = {});
    // Opens the file of `file` anew (through its pin, if any) and shares its header, which is not
    // read again. Throws as above.
    explicit BamReader(const BamFile& file, ReaderThreads threads = {});
    ~BamReader() override;

    // Fills `record` with the next record (sharing this reader's header); false at the end.
    // Throws std::runtime_error naming the file and the reason for a truncated or corrupt file,
    // among them a file whose data ends without the BGZF end-of-file block, and for a record
    // whose reference lies outside the header's or whose tags cannot be read; the pin's error
    // instead when the file has changed since the run first opened it.
    bool GetNext(BamRecord& record) override;

    // Throws the truncation error GetNext gives at the end of such a file when the file lacks its
    // BGZF end-of-file block; for readers that never reach the end (index-driven ones).
    void RequireEndOfFileBlock() const;

    // Why the file is not whole (internal::BgzfNotWholeReason), or nothing when it is: the one
    // test that tells a file cut short from one its index does not match. Reads the whole file,
    // opened anew; throws the pin's error when the file has changed since the run first opened it.
    std::optional<std::string> NotWholeReason() const;
    // Throws the error of a corrupt file, with that reason, when the file is not whole; when it
    // is, the error of memory that ran out where the reader's pool failed (PoolFailed).
    void RequireWhole() const;
    // Whether the virtual offset `virtualOffset`, taken from an index, points where no data of
    // this file can be (internal::OffsetMissesBgzfData): the index was made for another file.
    // Opens the file anew; throws the pin's error.
    bool OffsetMissesData(std::uint64_t virtualOffset) const;

    const BamHeader& Header() const;
    const std::string& FileName() const;

protected:
    // For readers that jump about the file: no reader threads, whose read-ahead every jump would
    // throw away, but a cache of `cacheBytes` of inflated blocks for blocks visited again. Throws
    // as the public constructors.
    struct ScatteredReads
    {
        int cacheBytes;
    };
    BamReader(const BamFile& file, ScatteredReads scattered);

    // The raw read step: htslib's status (0 or more read, -1 end of data, below -1 error).
    // Throws when the data ends and the file lacks its end-of-file block.
    virtual int ReadRawData(htsFile* file, bam1_t* record);
    // The open file, for readers that position it themselves.
    htsFile* File() const;
    // Throws the pin's error when the file was opened through one and has changed since: a read
    // that fails on such a file tells of the change, not of damage.
    void RequireUnchanged() const;

private:
    BamReader(std::string fileName, const Utility::PinnedInput* pin, int cacheBytes, const BamHeader* knownHeader,
              ReaderThreads threads);
    // The error of a corrupt file, or the pin's when the file has changed.
    [[noreturn]] void ThrowCorrupt(const std::string& reason) const;
    // Whether the pool the reader joined has failed and left it reading alone.
    bool PoolFailed() const;

    struct Private;
    std::unique_ptr<Private> d_;
};

// The reader's error on opening `fileName`: `what` and " stdin" for "-", else `what` and a file line.
std::string OpenErrorText(const std::string& what, const std::string& fileName);

}  // namespace Veskor::BAM
