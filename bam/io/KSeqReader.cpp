/*
 * Parses FASTA and FASTQ records from a file opened through zlib, so plain and gzip input read
 * alike. Bytes come in 16 KiB chunks: begin_ and end_ mark the unread part of buffer_, and GetChar
 * and GetUntil consume from it, calling Refill when it runs dry. isEof_ is set once a read yields
 * nothing. lastChar_ carries a '>' or '@' that the previous record already consumed into the next
 * ReadRecord.
 */
#include "bam/io/KSeqReader.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "bam/header/BamErrors.h"
#include "core/runfiles/InputFile.h"
#include "core/utility/ErrorText.h"
#include "core/utility/ResourceLimits.h"

namespace Veskor::BAM {
namespace {

[[noreturn]] void ThrowOpenError(const std::string& fileName)
{
    Utility::ThrowIfMemoryExhausted(errno);
    throw std::runtime_error{
        Utility::ErrorText{BamErrors::FastxReader, "could not open file:"}.File(fileName).BlankLine().ErrnoReason()};
}

}  // namespace

KSeqReader::KSeqReader(const std::string& fileName) : fileName_{fileName}
{
    errno = 0;
    Utility::InputDescriptor fd = Utility::OpenInputFile(fileName);
    if (!fd) ThrowOpenError(fileName);
    file_ = gzdopen(fd.Get(), "r");
    if (file_ == nullptr) ThrowOpenError(fileName);
    // Released only once gzdopen succeeds; from then on gzclose in the destructor closes the
    // descriptor.
    fd.Release();
}

KSeqReader::~KSeqReader()
{
    if (file_ != nullptr) gzclose(file_);
}

std::string_view KSeqReader::Ahead()
{
    if (begin_ >= end_ && !isEof_) Refill();
    return {reinterpret_cast<const char*>(buffer_.data()) + begin_, static_cast<std::size_t>(end_ - begin_)};
}

bool KSeqReader::Refill()
{
    begin_ = 0;
    // gzread gives the byte count, 0 at the end and -1 on error.
    end_ = gzread(file_, buffer_.data(), buffer_.size());
    if (end_ > 0) return true;
    isEof_ = true;
    int zlibError = Z_OK;
    const char* zlibText = gzerror(file_, &zlibError);
    if (zlibError == Z_MEM_ERROR) Utility::ThrowMemoryExhausted();
    // zlib reports a cut-off gzip stream as a buffer error after a read of 0 bytes.
    if (end_ < 0 || zlibError == Z_BUF_ERROR || zlibError == Z_DATA_ERROR) {
        // Keeps the window empty: a negative end_ would give Ahead a huge size.
        end_ = 0;
        // strerror, not Reason(errno): errno 0 still gives a reason line, as it always has.
        throw std::runtime_error{
            Utility::ErrorText{BamErrors::FastxReader, "could not read file:"}.File(fileName_).Reason(
                zlibError == Z_ERRNO ? std::strerror(errno) : zlibText)};
    }
    return false;
}

int KSeqReader::GetChar()
{
    if (begin_ >= end_) {
        if (isEof_ || !Refill()) return kEnd;
    }
    return buffer_[begin_++];
}

bool KSeqReader::GetUntil(Until until, std::string& text, bool append, int* delimiter)
{
    if (delimiter != nullptr) *delimiter = 0;
    if (!append) text.clear();
    bool gotAny = false;
    for (;;) {
        if (begin_ >= end_) {
            if (isEof_ || !Refill()) break;
        }
        const unsigned char* first = buffer_.data() + begin_;
        const unsigned char* last = buffer_.data() + end_;
        const unsigned char* stop = last;
        if (until == Until::Line) {
            const void* newline = std::memchr(first, '\n', last - first);
            if (newline != nullptr) stop = static_cast<const unsigned char*>(newline);
        } else {
            for (stop = first; stop != last && !std::isspace(*stop); ++stop) {
            }
        }
        gotAny = true;
        text.append(reinterpret_cast<const char*>(first), stop - first);
        // Steps past the delimiter; when none was found this lands at end_ + 1, which still reads
        // as empty, so the loop refills.
        begin_ = static_cast<int>(stop - buffer_.data()) + 1;
        if (stop != last) {
            if (delimiter != nullptr) *delimiter = *stop;
            break;
        }
    }
    if (!gotAny && isEof_ && begin_ >= end_) return false;
    // Drops the CR of a CRLF line: 'ACGT\r' gives 'ACGT'; a lone '\r' in an otherwise empty string
    // is kept.
    if (until == Until::Line && text.size() > 1 && text.back() == '\r') text.pop_back();
    return true;
}

bool KSeqReader::ReadRecord()
{
    int c = 0;
    if (lastChar_ == 0) {
        do {
            c = GetChar();
        } while (c != kEnd && c != '>' && c != '@');
        if (c == kEnd) return false;
        lastChar_ = c;
    }
    comment_.clear();
    sequence_.clear();
    quality_.clear();
    // The name ends at the first whitespace; unless that whitespace was the newline, the rest of
    // the line is the comment.
    if (!GetUntil(Until::Space, name_, false, &c)) return false;
    if (c != '\n') GetUntil(Until::Line, comment_, false, nullptr);

    // Each line's first character decides: a marker ends the sequence, a blank line is skipped,
    // and anything else starts a line appended whole, so 'AC\nGT\n>' gives 'ACGT'.
    while ((c = GetChar()) != kEnd && c != '>' && c != '+' && c != '@') {
        if (c == '\n') continue;
        sequence_.push_back(static_cast<char>(c));
        GetUntil(Until::Line, sequence_, true, nullptr);
    }
    if (c == '>' || c == '@') lastChar_ = c;
    if (c != '+') return true;

    // FASTQ: skip the rest of the '+' line, then take quality lines until they cover the
    // bases, so quality lines starting with '@' are never taken for a header.
    while ((c = GetChar()) != kEnd && c != '\n') {
    }
    if (c == kEnd) return true;
    // Example: ten bases with quality lines of 6 and 4 stop after the second line, since the
    // quality length then reaches 10.
    while (GetUntil(Until::Line, quality_, true, nullptr) && quality_.size() < sequence_.size()) {
    }
    lastChar_ = 0;
    return true;
}

}  // namespace Veskor::BAM
