#include "bam/io/BamReader.h"

#include <htslib/bgzf.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "bam/header/BamErrors.h"
#include "bam/header/HtslibCalls.h"
#include "bam/header/HtslibHandles.h"
#include "bam/header/HtslibOpen.h"
#include "bam/io/BgzfBlockHeader.h"
#include "core/utility/ErrorText.h"
#include "core/utility/ThreadStart.h"

namespace Veskor::BAM {
namespace {

// OpenErrorText, but for a file opened through its pin: that is a file by its name, "-" too.
std::string OpenError(const std::string& what, const std::string& fileName, const Utility::PinnedInput* pin)
{
    if (pin != nullptr) return Utility::ErrorText{BamErrors::BamReader, what}.File(fileName);
    return OpenErrorText(what, fileName);
}

[[noreturn]] void ThrowOpenError(const std::string& what, const std::string& fileName, const Utility::PinnedInput* pin)
{
    throw std::runtime_error{OpenError(what, fileName, pin)};
}

std::string CorruptReason(int status, const std::string& fileName)
{
    switch (status) {
        case -2: return "probably truncated";
        case -3: return "could not read BAM record's' core data";
        case -4: return "could not read BAM record's' variable-length data";
        default: return "unknown reason (status code = " + std::to_string(status) + ") (" + fileName + ")";
    }
}

}  // namespace

// Members are destroyed in reverse order: header, then file, then the pool the file uses.
struct BamReader::Private
{
    std::string fileName;
    // The pin the file was opened through, if any; owned here when a BamFile shares it.
    const Utility::PinnedInput* pin = nullptr;
    std::shared_ptr<const Utility::PinnedInput> pinOwner;
    internal::ThreadPoolPtr pool;
    internal::HtsFilePtr file;
    BamHeader header;
    std::int32_t referenceCount = 0;
    bool endOfFileBlockMissing = false;
};

std::string OpenErrorText(const std::string& what, const std::string& fileName)
{
    if (fileName == "-") return Utility::ErrorText{BamErrors::BamReader, what + " stdin"};
    return Utility::ErrorText{BamErrors::BamReader, what}.File(fileName);
}

BamReader::BamReader(std::string fileName, ReaderThreads threads)
    : BamReader{std::move(fileName), nullptr, -1, nullptr, threads}
{}

BamReader::BamReader(const Utility::PinnedInput& pin, ReaderThreads threads)
    : BamReader{pin.FileName(), &pin, -1, nullptr, threads}
{}

BamReader::BamReader(const BamFile& file, ScatteredReads scattered)
    : BamReader{file.Filename(), file.Pin().get(), scattered.cacheBytes, &file.Header(), ReaderThreads{}}
{
    d_->pinOwner = file.Pin();
}

// A negative cache size: the pool `threads` gives; otherwise no pool and that cache. A header known already is shared, and the file's own is read past
// without being kept.
BamReader::BamReader(std::string fileName, const Utility::PinnedInput* pin, int cacheBytes,
                     const BamHeader* knownHeader, ReaderThreads threads)
    : d_{std::make_unique<Private>()}
{
    d_->fileName = std::move(fileName);
    d_->pin = pin;
    const std::string& name = d_->fileName;
    errno = 0;
    d_->file.reset(internal::OpenHtsFile(name, pin));
    if (!d_->file || d_->file->fp.hfile == nullptr) {
        // Such as a limit on open files: the system's reason, where it gives one.
        const int error = errno;
        throw std::runtime_error{
            Utility::ErrorText::Headless(OpenError("could not open for reading:", name, pin)).Reason(error)};
    }

    htsFile* file = d_->file.get();
    if (const std::string notBam = internal::NotBamReason(file); !notBam.empty()) {
        ThrowOpenError(notBam + ":", name, pin);
    }
    // A file cut at a block boundary reads like a complete one up to the cut; only the missing
    // end-of-file block tells, and the end of the data is reported as an error then. A cut
    // met earlier is reported as what it cut. Standard input cannot be checked (status 2).
    errno = 0;
    const int eofStatus = bgzf_check_EOF(file->fp.bgzf);
    if (eofStatus < 0) {
        Utility::ThrowIfMemoryExhausted(errno);
        ThrowOpenError("could not check the end-of-file block of:", name, pin);
    }
    d_->endOfFileBlockMissing = eofStatus == 0;

    bool headerRead = false;
    if (knownHeader != nullptr) {
        errno = 0;
        headerRead = internal::SkipBamHeader(file, d_->referenceCount);
        if (!headerRead) Utility::ThrowIfMemoryExhausted(errno);
        if (headerRead) d_->header = *knownHeader;
    } else if (const internal::SamHeaderPtr header{internal::ReadBamHeader(file, name, pin)}) {
        d_->referenceCount = header->n_targets;
        d_->header = BamHeader::TakingTextOf(*header);
        headerRead = true;
    }
    if (!headerRead) {
        // A header cut short is the commonest unreadable one; say so when the file shows it.
        ThrowOpenError(d_->endOfFileBlockMissing ? "could not read header (missing end-of-file block, file is "
                                                   "probably truncated) from:"
                                                 : "could not read header from:",
                       name, pin);
    }

    // The pool joins only after the header: htslib's threaded reader waits forever in its
    // end-of-file check when the first block is cut short.
    if (cacheBytes >= 0) {
        bgzf_set_cache_size(file->fp.bgzf, cacheBytes);
    } else if (threads.count > 0) {
        d_->pool = internal::MakeThreadPool(threads.count, name);
        internal::JoinThreadPool(d_->file, d_->pool.get(), name);
    }
}

BamReader::BamReader(const BamFile& file, ReaderThreads threads)
    : BamReader{file.Filename(), file.Pin().get(), -1, &file.Header(), threads}
{
    d_->pinOwner = file.Pin();
}

BamReader::~BamReader() = default;

bool BamReader::GetNext(BamRecord& record)
{
    int status = ReadRawData(d_->file.get(), record.Raw().HtslibRecord());
    // What was read after the pool failed may come from a later block.
    if (PoolFailed()) RequireWhole();
    // The threaded reader reports a block cut short as the end of the data.
    if (status == -1 && d_->file->fp.bgzf->errcode != 0) status = -2;
    if (status == -1) return false;
    if (status < -1) ThrowCorrupt(CorruptReason(status, d_->fileName));
    // A reference outside the header would be copied into output no reader accepts.
    const bam1_core_t& core = record.Raw().HtslibRecord()->core;
    if (core.tid < -1 || core.tid >= d_->referenceCount || core.mtid < -1 || core.mtid >= d_->referenceCount) {
        throw std::runtime_error{Utility::ErrorText{
            BamErrors::BamReader,
            "record refers to reference " +
                std::to_string(core.tid >= -1 && core.tid < d_->referenceCount ? core.mtid : core.tid) +
                ", but the header has " + std::to_string(d_->referenceCount) + " references:"}
                                     .Read(record.Raw().Name())
                                     .File(d_->fileName)};
    }
    try {
        record.Raw().RebuildTagIndex();
    } catch (const std::runtime_error& error) {
        // The record's own error names no file: most often a damaged file, whose records are
        // read from the wrong place.
        throw std::runtime_error{Utility::ErrorText::Headless(error.what()).File(d_->fileName)};
    }
    record.SetHeader(d_->header);
    // The previous record's pulse map would describe other bases.
    record.ResetDerivedData();
    return true;
}

int BamReader::ReadRawData(htsFile* file, bam1_t* record)
{
    const int status = internal::ReadRecord(file->fp.bgzf, record);
    if (status == -1 && file->fp.bgzf->errcode == 0 && d_->endOfFileBlockMissing) {
        ThrowCorrupt("missing end-of-file block, file is probably truncated");
    }
    return status;
}

void BamReader::RequireEndOfFileBlock() const
{
    if (d_->endOfFileBlockMissing) {
        ThrowCorrupt("missing end-of-file block, file is probably truncated");
    }
}

std::optional<std::string> BamReader::NotWholeReason() const
{
    RequireUnchanged();
    const int fd = Utility::OpenInput(d_->fileName, d_->pin);
    if (fd < 0) return "could not open the file again: " + std::string{std::strerror(errno)};
    std::optional<std::string> reason = internal::BgzfNotWholeReason(fd);
    ::close(fd);
    return reason;
}

void BamReader::RequireWhole() const
{
    if (const std::optional<std::string> reason = NotWholeReason()) ThrowCorrupt(*reason);
    if (PoolFailed()) Utility::ThrowMemoryExhausted();
}

bool BamReader::PoolFailed() const
{
    // htslib's threaded reader whose queue shuts down (a worker or its reader thread that could not
    // allocate, or a read error its reader thread met) goes on reading alone from where that thread
    // had got to, past the blocks the workers held: in a whole file, only the first can be the cause.
    return d_->pool && d_->file->fp.bgzf->mt == nullptr;
}

const BamHeader& BamReader::Header() const { return d_->header; }

void BamReader::ThrowCorrupt(const std::string& reason) const
{
    RequireUnchanged();
    // A block that did not inflate in a file whose every block inflates: a worker of the pool that
    // could not allocate what it inflates with; or the pool failed.
    if (((d_->file->fp.bgzf->errcode & (BGZF_ERR_ZLIB | BGZF_ERR_CRC)) != 0 || PoolFailed()) && !NotWholeReason()) {
        Utility::ThrowMemoryExhausted();
    }
    throw std::runtime_error{
        Utility::ErrorText{BamErrors::BamReader, "cannot read from corrupted file:"}.File(d_->fileName).Reason(reason)};
}

void BamReader::RequireUnchanged() const
{
    if (d_->pin == nullptr) return;
    const int fd = d_->pin->Open();
    if (fd >= 0) ::close(fd);
}

bool BamReader::OffsetMissesData(std::uint64_t virtualOffset) const
{
    const int fd = Utility::OpenInput(d_->fileName, d_->pin);
    if (fd < 0) return false;
    const bool misses = internal::OffsetMissesBgzfData(fd, virtualOffset);
    ::close(fd);
    return misses;
}

const std::string& BamReader::FileName() const { return d_->fileName; }

htsFile* BamReader::File() const { return d_->file.get(); }

}  // namespace Veskor::BAM
