#pragma once

#include <memory>
#include <string>

#include "bam/io/FastaSequence.h"
#include "bam/io/KSeqReader.h"
#include "bam/io/QueryBase.h"

namespace Veskor::BAM {

// Reads FASTA (or FASTQ) records from a plain or gzip-compressed file, forward only.
class FastaReader : public internal::QueryBase<FastaSequence>
{
public:
    // Throws std::runtime_error when the name has no FASTA ending (the file is not touched)
    // or the file cannot be opened.
    explicit FastaReader(const std::string& fileName);
    ~FastaReader() override;

    // Replaces `record` by the next record; false at the end, leaving `record` unchanged.
    // Throws std::runtime_error when the file cannot be read or its gzip stream is corrupt.
    bool GetNext(FastaSequence& record) override;

private:
    std::unique_ptr<KSeqReader> reader_;
    bool finished_ = false;
};

// True when the name ends, in any letter case, in one of the FASTA endings.
bool HasFastaExtension(const std::string& fileName);

}  // namespace Veskor::BAM
