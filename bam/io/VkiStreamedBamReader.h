#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "bam/header/BamFile.h"
#include "bam/io/BamReader.h"
#include "bam/io/ReadOnReach.h"
#include "bam/io/VkiRowStream.h"
#include "core/runfiles/PinnedInput.h"

namespace Veskor::BAM {

// Reads the records of one BAM file that a choice takes, in file order, as VkiIndexedBamReader
// reads the rows a filter selects, but reads the file's index in step (VkiRowStream) instead of
// holding it: its memory does not grow with the file. Reads on to the next record it takes as far
// as ReadOnReach says and seeks beyond. Checks every record against its row and fails as
// VkiIndexedBamReader does, and, after the last row, that the file ends there.
class VkiStreamedBamReader : public BamReader
{
public:
    // Given the rows of one run of consecutive rows with one hole number, in order, says whether
    // to read their records; asked once per run, in file order, before any record of the run is
    // read.
    using ZmwChoice = std::function<bool(std::span<const VkiRowStream::Row> rows)>;

    // `rows` stands before its first row and has hole numbers and offsets, and the columns
    // `choose` looks at.
    VkiStreamedBamReader(const BamFile& file, VkiRowStream rows, ZmwChoice choose, ReaderThreads threads);
    // The same, reading on as far as `reach` instead of as far as the threads read ahead.
    VkiStreamedBamReader(const BamFile& file, VkiRowStream rows, ZmwChoice choose, ReaderThreads threads,
                         ReadOnReach reach);
    ~VkiStreamedBamReader() override;

    // Throws std::runtime_error naming the file and its index, besides the errors above, at the
    // end of a file that holds records after its index's last row.
    bool GetNext(BamRecord& record) override;

protected:
    int ReadRawData(htsFile* file, bam1_t* record) override;

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

// Requires the BAM file `file` to end behind the record of the last row of its index, `index`
// (read as a stream), reading that record alone: a file that goes on holds records its index does
// not list. Throws std::runtime_error naming the file and its index then, and the reader's and the
// index's errors.
void RequireEndAfterIndex(const BamFile& file, const Utility::PinnedInput& index);

}  // namespace Veskor::BAM
