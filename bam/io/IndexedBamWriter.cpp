#include "bam/io/IndexedBamWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bam/header/HeaderComments.h"
#include "bam/header/HtslibHandles.h"
#include "bam/header/IndexFileName.h"
#include "bam/io/BamRecordBytes.h"
#include "bam/io/BgzfWriter.h"
#include "bam/io/IndexExceptions.h"
#include "bam/io/VkiBuilder.h"
#include "bam/io/VkiRecordRow.h"
#include "bam/record/BamRecord.h"
#include "core/runfiles/OutputFile.h"
#include "core/runfiles/OutputNameRefusals.h"
#include "core/runfiles/TemporaryFiles.h"
#include "core/utility/FileKind.h"
#include "core/utility/ResourceLimits.h"

namespace Veskor::BAM {
namespace {

// Little-endian, as BAM stores numbers.
void PutUInt32(BgzfWriter& out, std::uint32_t value)
{
    const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF),
                           static_cast<char>(value >> 16 & 0xFF), static_cast<char>(value >> 24 & 0xFF)};
    out.Write({bytes, 4});
}

// Bytes of the SAM text of `lines` followed by one @CO line ("@CO", TAB, text, newline) per comment.
std::uint64_t SamTextLength(std::string_view lines, const HeaderComments& comments)
{
    return lines.size() + comments.TextLength() + 5 * static_cast<std::uint64_t>(comments.Size());
}

// Writes the BAM header as htslib does: magic, text length, the text, reference count, and per
// reference its name length, name with NUL and length (at most 2^32 - 1). The text is `lines`
// followed by one @CO line per comment, as BamHeader::ToSam gives it, written from where the
// header keeps it: a header may hold hundreds of megabytes of comments. `references` are those
// of the lines as htslib parsed them.
void WriteBamHeader(BgzfWriter& out, std::string_view lines, const HeaderComments& comments, sam_hdr_t* references)
{
    out.Write("BAM\1");
    PutUInt32(out, static_cast<std::uint32_t>(SamTextLength(lines, comments)));
    out.Write(lines);
    for (std::size_t i = 0; i < comments.Size(); ++i) {
        out.Write("@CO\t");
        out.Write(comments[i]);
        out.Write("\n");
    }
    const int count = sam_hdr_nref(references);
    PutUInt32(out, static_cast<std::uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string_view name = sam_hdr_tid2name(references, i);
        const hts_pos_t length = sam_hdr_tid2len(references, i);
        PutUInt32(out, static_cast<std::uint32_t>(name.size() + 1));
        out.Write({name.data(), name.size() + 1});
        PutUInt32(out, static_cast<std::uint32_t>(std::min<hts_pos_t>(length, UINT32_MAX)));
    }
}

// The writer's own error for a failure of its BGZF stream, with the system's reason of the
// thread that met it.
IndexedBamWriterException StreamError(const std::string& fileName, const char* reason, const BgzfWriterException& e)
{
    errno = e.ErrorNumber();
    return IndexedBamWriterException{fileName, reason};
}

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
    throw IndexedBamWriterException{fileName,
                                    "output exists and is not a regular file but " + Utility::FileKindAt(fileName)};
}

}  // namespace

struct IndexedBamWriter::Private
{
    std::string fileName;
    std::optional<Utility::PendingOutput> bamOutput;
    std::optional<Utility::PendingOutput> indexOutput;
    BamHeader header;
    internal::SamHeaderPtr htsHeader;
    // Before the stream, which hands it each record's virtual offset as its block is placed.
    std::unique_ptr<VkiBuilderBase> builder;
    std::unique_ptr<BgzfWriter> stream;
    std::string recordBytes;  // reused for every record
    // The first failure once a record was partly taken: the file and its index no longer agree,
    // so every later Write and Finish throws it again.
    std::exception_ptr failure;
    bool isOpen = false;
    bool finished = false;
};

IndexedBamWriter::IndexedBamWriter(const std::string& fileName, const BamHeader& header, WriterThreads threads)
    : d_{std::make_unique<Private>()}
{
    d_->fileName = fileName;
    const std::string& target = fileName;
    const std::string indexTarget = IndexFileName(fileName);
    RefuseNonRegularTarget(target);
    RefuseNonRegularTarget(indexTarget);
    d_->header = header.DeepCopy();
    // htslib checks every line but the comments, which it would take as they are, and gives
    // the references; the comments are written from the header without a copy.
    const std::string lines = header.ToSamWithoutComments();
    errno = 0;
    d_->htsHeader.reset(sam_hdr_parse(lines.size(), lines.c_str()));
    if (!d_->htsHeader) {
        Utility::ThrowIfMemoryExhausted(errno);
        errno = 0;
        throw IndexedBamWriterException{fileName, "null header provided"};
    }
    const HeaderComments& comments = header.CommentList();
    if (SamTextLength(lines, comments) > UINT32_MAX) {
        errno = 0;
        throw IndexedBamWriterException{fileName, "header text is longer than BAM allows (4 GiB)"};
    }

    // Both files are created here, exclusively; the pending outputs remove them on failure, and
    // the targets are never touched.
    errno = 0;
    d_->bamOutput = Utility::PendingOutput::TryCreate(target);
    if (!d_->bamOutput) throw IndexedBamWriterException{fileName, "could not open file for writing"};
    errno = 0;
    d_->indexOutput = Utility::PendingOutput::TryCreate(indexTarget);
    if (!d_->indexOutput) throw IndexedBamWriterException{indexTarget, "could not open file for writing"};

    d_->builder = std::make_unique<VkiBuilderBase>(indexTarget, threads.index);
    VkiBuilderBase* builder = d_->builder.get();
    d_->stream = std::make_unique<BgzfWriter>(
        d_->bamOutput->Descriptor(), fileName, threads.compression,
        [builder](std::uint64_t virtualOffset) { builder->AddFileOffset(virtualOffset); },
        d_->bamOutput->ReplacesAFile());
    try {
        WriteBamHeader(*d_->stream, lines, comments, d_->htsHeader.get());
        // The header ends its block, so the first record starts a new one.
        d_->stream->EndBlock();
    } catch (const BgzfWriterException& e) {
        throw StreamError(fileName, "could not write header", e);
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
    if (d_->failure) std::rethrow_exception(d_->failure);
    if (!d_->isOpen) throw IndexedBamWriterException{d_->fileName, "could not write record"};
    // The row's file offset follows once the record's block is placed.
    const VkiRow row = VkiRowOf(record, 0);

    // The bin is derived from position and CIGAR and must match them in the file; bringing it
    // up to date changes nothing else of the record.
    auto* htsRecord = const_cast<bam1_t*>(record.Raw().HtslibRecord());
    htsRecord->core.bin = static_cast<std::uint16_t>(hts_reg2bin(htsRecord->core.pos, bam_endpos(htsRecord), 14, 5));
    // The record's own bytes go straight into the blocks behind the core and the name.
    d_->recordBytes.clear();
    std::string_view rest;
    if (!AppendBamRecordHead(*htsRecord, d_->recordBytes, rest)) {
        throw IndexedBamWriterException{d_->fileName, "could not write record"};
    }
    try {
        try {
            d_->stream->WriteRecord(d_->recordBytes, rest);
        } catch (const BgzfWriterException& e) {
            throw StreamError(d_->fileName, "could not write record", e);
        }
        d_->builder->AddRowAwaitingOffset(row);
    } catch (...) {
        d_->failure = std::current_exception();
        throw;
    }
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
    try {
        if (d_->failure) std::rethrow_exception(d_->failure);
        try {
            // Every record's offset reaches the index before this returns.
            d_->stream->Close();
        } catch (const BgzfWriterException& e) {
            throw StreamError(d_->fileName, "could not close file", e);
        }
        d_->stream.reset();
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
    Utility::RefuseTooLongOutputName(fileName, kIndexSuffix.size() + std::string_view{".build"}.size());
}

}  // namespace Veskor::BAM
