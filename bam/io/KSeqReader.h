#pragma once

#include <zlib.h>

#include <array>
#include <string>
#include <string_view>

namespace Veskor::BAM {

// FASTA/FASTQ record parser over a plain or gzip-compressed file, following the record
// rules of klib's kseq parser. Owns the gzip handle and all parser buffers.
class KSeqReader
{
public:
    // Opens the file (Utility::OpenInputFile, whose refusal of what is not a regular file it
    // throws); throws std::runtime_error with the system's reason when it cannot be opened.
    explicit KSeqReader(const std::string& fileName);
    virtual ~KSeqReader();

    KSeqReader(const KSeqReader&) = delete;
    KSeqReader& operator=(const KSeqReader&) = delete;

    // Reads the next record into Name()/Sequence(); false when no record could be started.
    // Throws std::runtime_error on a read error or a truncated gzip stream.
    bool ReadRecord();

    // What the file holds from where the parser stands, as far as it has read ahead: empty only at
    // the end. Throws as ReadRecord does.
    std::string_view Ahead();

    const std::string& Name() const { return name_; }
    const std::string& Sequence() const { return sequence_; }

private:
    enum class Until
    {
        Space,
        Line
    };
    static constexpr int kEnd = -1;

    int GetChar();
    // Reads up to the delimiter (consumed, stored in `delimiter`, 0 at the end); false when
    // the input was already exhausted.
    bool GetUntil(Until until, std::string& text, bool append, int* delimiter);
    bool Refill();

    std::string fileName_;
    gzFile file_ = nullptr;
    std::array<unsigned char, 16384> buffer_{};
    int begin_ = 0;
    int end_ = 0;
    bool isEof_ = false;
    int lastChar_ = 0;
    std::string name_;
    std::string comment_;
    std::string sequence_;
    std::string quality_;
};

}  // namespace Veskor::BAM
