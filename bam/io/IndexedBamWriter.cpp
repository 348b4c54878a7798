#include "bam/io/IndexedBamWriter.h"

#include <htslib/hfile.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bam/header/HeaderComments.h"
#include "bam/header/HtslibHandles.h"
#include "bam/io/GziIndex.h"
#include "bam/io/IndexExceptions.h"
#include "bam/io/VkiBuilder.h"
#include "bam/io/VkiRecordRow.h"
#include "bam/record/BamRecord.h"
#include "core/utility/OutputFile.h"
#include "core/utility/TemporaryFiles.h"

namespace Veskor::BAM {
namespace {

constexpr int kMinimumCompressionThreads = 4;
constexpr std::size_t kIndexThreads = 4;
// BGZF level 1 for the BAM file and its index.
constexpr int kCompressionLevel = 1;

// Collects small writes into blocks for bgzf_write.
class HeaderStream
{
public:
    explicit HeaderStream(BGZF* out) : out_{out} { buffer_.reserve(kBlock); }

    void Put(std::string_view bytes)
    {
        written_ += bytes.size();
        if (buffer_.size() + bytes.size() > kBlock) Flush();
        if (bytes.size() >= kBlock) {
            Write(bytes);
        } else {
            buffer_ += bytes;
        }
    }
    // Little-endian, as BAM stores numbers.
    void PutUInt32(std::uint32_t value)
    {
        const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF),
                               static_cast<char>(value >> 16 & 0xFF), static_cast<char>(value >> 24 & 0xFF)};
        Put({bytes, 4});
    }
    void Flush()
    {
        Write(buffer_);
        buffer_.clear();
    }
    bool Ok() const { return ok_; }
    std::uint64_t Written() const { return written_; }

private:
    static constexpr std::size_t kBlock = 1 << 16;

    void Write(std::string_view bytes)
    {
        if (ok_ && !bytes.empty())
            ok_ = bgzf_write(out_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    BGZF* out_;
    std::string buffer_;
    std::uint64_t written_ = 0;
    bool ok_ = true;
};

// Bytes of the SAM text of `lines` followed by one @CO line ("@CO", TAB, text, newline) per comment.
std::uint64_t SamTextLength(std::string_view lines, const HeaderComments& comments)
{
    return lines.size() + comments.TextLength() + 5 * static_cast<std::uint64_t>(comments.Size());
}

// Writes the BAM header as htslib does: magic, text length, the text, reference count, and per
// reference its name length, name with NUL and length (at most 2^32 - 1). The text is `lines`
// followed by one @CO line per comment, as BamHeader::ToSam gives it, written from where the
// header keeps it: a header may hold hundreds of megabytes of comments. `references` are those
// of the lines as htslib parsed them. Returns the bytes written, or nothing when a write failed.
std::optional<std::uint64_t> WriteBamHeader(BGZF* out, std::string_view lines, const HeaderComments& comments,
                                            sam_hdr_t* references)
{
    HeaderStream stream{out};
    stream.Put("BAM\1");
    stream.PutUInt32(static_cast<std::uint32_t>(SamTextLength(lines, comments)));
    stream.Put(lines);
    for (std::size_t i = 0; i < comments.Size(); ++i) {
        stream.Put("@CO\t");
        stream.Put(comments[i]);
        stream.Put("\n");
    }
    const int count = sam_hdr_nref(references);
    stream.PutUInt32(static_cast<std::uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string_view name = sam_hdr_tid2name(references, i);
        const hts_pos_t length = sam_hdr_tid2len(references, i);
        stream.PutUInt32(static_cast<std::uint32_t>(name.size() + 1));
        stream.Put({name.data(), name.size() + 1});
        stream.PutUInt32(static_cast<std::uint32_t>(std::min<hts_pos_t>(length, UINT32_MAX)));
    }
    stream.Flush();
    if (!stream.Ok()) return std::nullopt;
    return stream.Written();
}

// Bytes a record takes in the uncompressed BAM stream. A CIGAR too long for the record is
// stored as a two-operation placeholder plus a "CG" tag, 16 bytes more.
std::uint64_t RecordSize(const bam1_t& record)
{
    std::uint64_t size = 4 + 32 + static_cast<std::uint64_t>(record.l_data) - record.core.l_extranul;
    if (record.core.n_cigar > 0xffff) size += 16;
    return size;
}

// Reads the whole of `fd` from its start into `data`; false with errno set on failure.
bool ReadWholeFile(int fd, std::vector<char>& data)
{
    struct stat status
    {};
    if (::fstat(fd, &status) != 0) return false;
    data.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t got = ::pread(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The BGZF block index htslib built while `bgzf` was written. htslib dumps it into a file in
// memory, whose sync on close costs nothing; nothing of it reaches the disk.
std::vector<GziEntry> DumpBlockIndex(BGZF* bgzf, const std::string& bamFileName)
{
    errno = 0;
    const int memory = ::memfd_create("gzi", MFD_CLOEXEC);
    const int fd = memory < 0 ? -1 : ::dup(memory);
    hFILE* stream = fd < 0 ? nullptr : hdopen(fd, "wb");
    if (stream == nullptr) {
        if (fd >= 0) ::close(fd);
        if (memory >= 0) ::close(memory);
        throw IndexedBamWriterException{bamFileName, "could not dump the block index"};
    }
    errno = 0;
    const bool dumped = bgzf_index_dump_hfile(bgzf, stream, bamFileName.c_str()) == 0;
    const bool closed = hclose(stream) == 0;
    std::vector<char> bytes;
    const bool read = dumped && closed && ReadWholeFile(memory, bytes);
    const int savedErrno = errno;
    ::close(memory);
    errno = savedErrno;
    if (!read) throw IndexedBamWriterException{bamFileName, "could not dump the block index"};
    return ParseGziIndex({bytes.data(), bytes.size()}, bamFileName);
}

// The BGZF end-of-file block: an empty block, as htslib closes a compressed stream with it.
constexpr std::string_view kEndOfFileBlock{
    "\x1f\x8b\x08\x04\x00\x00\x00\x00\x00\xff\x06\x00\x42\x43\x02\x00\x1b\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00",
    28};

// htslib's BAM stream on a copy of the descriptor of a file just created, and the one place that
// frees it. htslib's close writes the last block and the end-of-file block and, when that fails
// or an earlier write did, returns without freeing the stream (some 130 KB, more with threads).
// So closing never asks htslib to write: the end-of-file block is written here, where its failure
// can be reported, and the close is told the stream holds nothing more to compress.
class BamStream
{
public:
    // Opens the stream on a copy of `fd`; an unopened stream, with errno set, when that fails.
    BamStream(int fd, const std::string& fileName, const char* mode)
    {
        fd_ = ::dup(fd);
        hFILE* stream = fd_ < 0 ? nullptr : hdopen(fd_, "w");
        if (stream == nullptr) {
            if (fd_ >= 0) ::close(fd_);
            return;
        }
        file_ = hts_hopen(stream, fileName.c_str(), mode);
        if (file_ == nullptr) {
            const int savedErrno = errno;
            hclose_abruptly(stream);
            errno = savedErrno;
        }
    }

    // Drops what was not written yet.
    ~BamStream() { Free(); }

    BamStream(const BamStream&) = delete;
    BamStream& operator=(const BamStream&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    htsFile* File() const { return file_; }
    BGZF* Bgzf() const { return file_->fp.bgzf; }

    // Writes the blocks still held and the end-of-file block and frees the stream; false with
    // errno set when a write failed (the stream is freed all the same).
    bool Close()
    {
        BGZF* bgzf = Bgzf();
        errno = 0;
        // The flush waits for the compression threads, which write nothing after it.
        bool written = bgzf_flush(bgzf) == 0 && hwrite(bgzf->fp, kEndOfFileBlock.data(), kEndOfFileBlock.size()) ==
                                                    static_cast<ssize_t>(kEndOfFileBlock.size());
        written = written && hflush(bgzf->fp) == 0;
        if (!written) TakeErrno();
        const int savedErrno = errno;
        Free();
        errno = savedErrno;
        return written;
    }

    // The system's reason of a failed write: htslib keeps it on the file's stream, as the write may
    // have failed on one of its compression threads, whose errno this thread never sees.
    void TakeErrno() const
    {
        if (Bgzf()->fp == nullptr) return;
        if (const int error = herrno(Bgzf()->fp); error != 0) errno = error;
    }

private:
    void Free() noexcept
    {
        if (file_ == nullptr) return;
        BGZF* bgzf = Bgzf();
        // Whatever the threads or the close still write goes nowhere, so it cannot fail; once the
        // threads are idle, the stream's stored error is cleared, which would fail the close too.
        if (const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC); sink >= 0) {
            ::dup2(sink, fd_);
            ::close(sink);
        }
        [[maybe_unused]] const int idle = bgzf_flush(bgzf);  // a failure here is dropped too
        bgzf->fp->has_errno = 0;
        bgzf->is_compressed = 0;  // no last block, no end-of-file block
        hts_close(std::exchange(file_, nullptr));
    }

    htsFile* file_ = nullptr;
    int fd_ = -1;  // the copy htslib closes
};

// Refuses an entry at the output name that the finished file must not replace: a directory or
// device, or a symbolic link to one. A link is replaced itself, as mv does, never written
// through.
void RefuseNonRegularTarget(const std::string& fileName)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status link = fs::symlink_status(fileName, error);
    if (error || !fs::exists(link)) return;
    const fs::file_status file = fs::is_symlink(link) ? fs::status(fileName, error) : link;
    if (error || !fs::exists(file) || fs::is_regular_file(file)) return;  // a dangling link is replaced
    errno = 0;
    throw IndexedBamWriterException{fileName, "output exists and is not a regular file"};
}

}  // namespace

struct IndexedBamWriter::Private
{
    std::string fileName;
    std::optional<Utility::PendingOutput> bamOutput;
    std::optional<Utility::PendingOutput> indexOutput;
    BamHeader header;
    internal::SamHeaderPtr htsHeader;
    std::unique_ptr<BamStream> stream;
    std::unique_ptr<VkiBuilder2> builder;
    bool isOpen = false;
    bool finished = false;
    std::uint64_t offset = 0;
};

IndexedBamWriter::IndexedBamWriter(const std::string& fileName, const BamHeader& header, std::size_t compressionThreads)
    : d_{std::make_unique<Private>()}
{
    d_->fileName = fileName;
    const std::string& target = fileName;
    const std::string indexTarget = fileName + ".vki";
    RefuseNonRegularTarget(target);
    RefuseNonRegularTarget(indexTarget);
    d_->header = header.DeepCopy();
    // htslib checks every line but the comments, which it would take as they are, and gives
    // the references; the comments are written from the header without a copy.
    const std::string lines = header.ToSamWithoutComments();
    d_->htsHeader.reset(sam_hdr_parse(lines.size(), lines.c_str()));
    errno = 0;
    if (!d_->htsHeader) throw IndexedBamWriterException{fileName, "null header provided"};
    const HeaderComments& comments = header.CommentList();
    if (SamTextLength(lines, comments) > UINT32_MAX) {
        errno = 0;
        throw IndexedBamWriterException{fileName, "header text is longer than BAM allows (4 GiB)"};
    }

    // Both files are created here, exclusively: htslib only gets the descriptor.
    errno = 0;
    d_->bamOutput = Utility::PendingOutput::TryCreate(target);
    if (!d_->bamOutput) throw IndexedBamWriterException{fileName, "could not open file for writing"};
    errno = 0;
    d_->indexOutput = Utility::PendingOutput::TryCreate(indexTarget);
    if (!d_->indexOutput) throw IndexedBamWriterException{fileName + ".vki", "could not open file for writing"};
    errno = 0;
    const std::string mode = "wb" + std::to_string(kCompressionLevel);
    d_->stream = std::make_unique<BamStream>(d_->bamOutput->Descriptor(), fileName, mode.c_str());
    if (!d_->stream->IsOpen()) throw IndexedBamWriterException{fileName, "could not open file for writing"};

    try {
        htsFile* file = d_->stream->File();
        errno = 0;
        if (bgzf_index_build_init(file->fp.bgzf) != 0) {
            throw IndexedBamWriterException{fileName, "could not open initialize on-the-fly gzi index"};
        }
        const int threads = std::max(kMinimumCompressionThreads, static_cast<int>(compressionThreads));
        if (hts_set_threads(file, threads) != 0) {
            throw IndexedBamWriterException{fileName, "could not start compression threads"};
        }
        errno = 0;
        // The flush makes the header end a BGZF block, so the first record starts a new one.
        // The threads start before it: htslib's block index (the one the index offsets come
        // from) restarts when threads join a stream already written to.
        const auto headerSize = WriteBamHeader(file->fp.bgzf, lines, comments, d_->htsHeader.get());
        if (!headerSize || bgzf_flush(file->fp.bgzf) != 0) {
            d_->stream->TakeErrno();
            throw IndexedBamWriterException{fileName, "could not write header"};
        }
        d_->offset = *headerSize;
        d_->builder = std::make_unique<VkiBuilder2>(fileName, fileName + ".vki", kCompressionLevel, kIndexThreads);
    } catch (...) {
        d_->stream.reset();
        // The pending outputs remove the temporary files; the targets were never touched.
        throw;
    }
    d_->isOpen = true;
}

IndexedBamWriter::~IndexedBamWriter()
{
    if (!d_->isOpen) return;  // finished or failed: the pending outputs clean up
    d_->isOpen = false;
    d_->stream.reset();
    d_->builder->Discard();
}

void IndexedBamWriter::Write(const BamRecord& record)
{
    errno = 0;
    if (!d_->isOpen) throw IndexedBamWriterException{d_->fileName, "could not write record"};
    const VkiRow row = VkiRowOf(record, d_->offset);

    // The bin is derived from position and CIGAR and must match them in the file; bringing it
    // up to date changes nothing else of the record.
    auto* htsRecord = const_cast<bam1_t*>(record.Raw().HtslibRecord());
    htsRecord->core.bin = static_cast<std::uint16_t>(hts_reg2bin(htsRecord->core.pos, bam_endpos(htsRecord), 14, 5));
    if (sam_write1(d_->stream->File(), d_->htsHeader.get(), htsRecord) <= 0) {
        d_->stream->TakeErrno();
        throw IndexedBamWriterException{d_->fileName, "could not write record"};
    }
    d_->builder->AddRow(row);
    d_->offset += RecordSize(*htsRecord);
}

void IndexedBamWriter::Write(const RawBamRecord& raw)
{
    // The output header, so that the record's read group can be found for its index row.
    Write(BamRecord{RawBamRecord{raw}, d_->header});
}

void IndexedBamWriter::Flush() {}

void IndexedBamWriter::Close()
{
    Finish();
    Commit();
}

void IndexedBamWriter::Commit()
{
    if (!d_->finished) {
        errno = 0;
        throw IndexedBamWriterException{d_->fileName, "cannot commit a file that was not finished"};
    }
    // The index never goes in beside an older BAM file, nor the BAM file without its index.
    Utility::OutputSet outputs;
    AddOutputs(outputs);
    outputs.Commit();
}

void IndexedBamWriter::AddOutputs(Utility::OutputSet& outputs)
{
    if (!d_->finished) {
        errno = 0;
        throw IndexedBamWriterException{d_->fileName, "cannot commit a file that was not finished"};
    }
    outputs.Add(*d_->indexOutput);
    outputs.Add(*d_->bamOutput);
}

void IndexedBamWriter::Finish()
{
    if (!d_->isOpen) return;
    d_->isOpen = false;
    const std::string& name = d_->fileName;
    try {
        BGZF* bgzf = d_->stream->Bgzf();
        errno = 0;
        if (bgzf_flush(bgzf) != 0) {
            d_->stream->TakeErrno();
            throw IndexedBamWriterException{name, "could not flush file"};
        }
        std::vector<GziEntry> blocks = DumpBlockIndex(bgzf, name);
        const bool closed = d_->stream->Close();
        d_->stream.reset();
        if (!closed) throw IndexedBamWriterException{name, "could not close file"};
        d_->builder->UseBlockIndex(std::move(blocks));
        d_->builder->WriteIndex(d_->indexOutput->Descriptor());
        d_->bamOutput->Finish();
        d_->indexOutput->Finish();
    } catch (...) {
        d_->stream.reset();
        d_->builder->Discard();
        d_->bamOutput->Discard();
        d_->indexOutput->Discard();
        throw;
    }
    d_->finished = true;
}

const std::string& IndexedBamWriter::FileName() const { return d_->fileName; }

void IndexedBamWriter::RefuseTooLongFileName(const std::string& fileName)
{
    // The longest name is the index builder's scratch file, "<B>.vki.build.tmp-<pid>-<n>".
    Utility::RefuseTooLongOutputName(fileName, std::string_view{".vki.build"}.size());
}

}  // namespace Veskor::BAM
