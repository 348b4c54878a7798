/*
 * Checks a file name's ending before opening the file with KSeqReader, then hands out one record
 * per GetNext as a trimmed FastaSequence.
 */
#include "bam/io/FastaReader.h"

#include <boost/algorithm/string/predicate.hpp>

#include <array>
#include <stdexcept>
#include <string_view>

#include "bam/header/BamErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::BAM {

bool HasFastaExtension(const std::string& fileName)
{
    // Each ending is matched as a case-insensitive suffix of the whole name.
    static constexpr std::array<std::string_view, 5> kEndings{"fa", "fasta", "fa.gz", "fasta.gz", "fsa"};
    for (const auto ending : kEndings) {
        if (boost::algorithm::iends_with(fileName, ending)) return true;
    }
    return false;
}

FastaReader::FastaReader(const std::string& fileName)
{
    if (!HasFastaExtension(fileName)) {
        throw std::runtime_error{
            Utility::ErrorText{BamErrors::FastaReader, "not a recognized FASTA extension:"}.File(fileName)};
    }
    reader_ = std::make_unique<KSeqReader>(fileName);
}

FastaReader::~FastaReader() = default;

bool FastaReader::GetNext(FastaSequence& record)
{
    // Once the end is reached, later calls return false without touching the reader again.
    if (finished_) return false;
    if (!reader_->ReadRecord()) {
        finished_ = true;
        return false;
    }
    record = FastaSequence{reader_->Name(), reader_->Sequence()};
    return true;
}

}  // namespace Veskor::BAM
