#include "eval/segment-reads/FastaInputs.h"

#include <zlib.h>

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
void RefuseWhatIsNotFastaOrFastq(const std::string& fileName)
{
    gzFile file = gzopen(fileName.c_str(), "rb");
    if (file == nullptr) return;  // the reader reports it with its reason
    char first[256];
    const int length = gzread(file, first, sizeof first);
    gzclose(file);
    for (int i = 0; i < length; ++i) {
        const char c = first[i];
        if (c == '>' || c == '@') return;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        throw std::runtime_error{"reads file is neither FASTA nor FASTQ (a record starts with '>' or '@'):\n  file: " +
                                 Utility::EscapedText(fileName)};
    }
}

}  // namespace

std::vector<Read> ReadSequenceFile(const std::string& fileName)
{
    RefuseWhatIsNotFastaOrFastq(fileName);
    // The FASTA reader's own record handling, without its refusal of FASTQ file names.
    BAM::KSeqReader reader{fileName};
    std::vector<Read> reads;
    while (reader.ReadRecord()) {
        BAM::FastaSequence record{reader.Name(), reader.Sequence()};
        reads.push_back({record.Name(), record.Bases()});
    }
    return reads;
}

}  // namespace Veskor::Deconcat::Eval
