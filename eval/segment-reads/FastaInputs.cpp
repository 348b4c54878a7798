#include "eval/segment-reads/FastaInputs.h"

#include <stdexcept>

#include "bam/io/FastaSequence.h"
#include "bam/io/KSeqReader.h"
#include "core/utility/StringUtils.h"
#include "src/tools/split/AdapterReading.h"

namespace Veskor::Deconcat::Eval {

std::vector<Adapter> ReadAdapterFasta(const std::string& fileName, std::optional<std::size_t> maxBases)
{
    return ReadAdaptersFromFasta({fileName}, maxBases);
}

namespace {

// The parser skips everything before the first '>' or '@', so a BAM or any other file would give
// records made of whatever follows a stray byte; refuse a file that does not begin like a record.
void RefuseWhatIsNotFastaOrFastq(BAM::KSeqReader& reader, const std::string& fileName)
{
    for (const char c : reader.Ahead()) {
        if (c == '>' || c == '@') return;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        throw std::runtime_error{"reads file is neither FASTA nor FASTQ (a record starts with '>' or '@'):\n  file: " +
                                 Utility::EscapedText(fileName)};
    }
}

}  // namespace

std::vector<Read> ReadSequenceFile(const std::string& fileName)
{
    // The FASTA reader's own record handling, without its refusal of FASTQ file names; the file is
    // opened once, so what is looked at is what is read.
    BAM::KSeqReader reader{fileName};
    RefuseWhatIsNotFastaOrFastq(reader, fileName);
    std::vector<Read> reads;
    while (reader.ReadRecord()) {
        BAM::FastaSequence record{reader.Name(), reader.Sequence()};
        reads.push_back({record.Name(), record.Bases()});
    }
    return reads;
}

}  // namespace Veskor::Deconcat::Eval
