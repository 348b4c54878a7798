#include "src/tools/split/AdapterReading.h"

#include <set>
#include <stdexcept>

#include "bam/dataset/DataSet.h"
#include "bam/header/BamErrors.h"
#include "bam/io/FastaReader.h"
#include "core/utility/ErrorText.h"

namespace Veskor::Deconcat {

std::vector<Adapter> ReadAdaptersFromFasta(const std::vector<std::string>& fastaFiles)
{
    std::vector<Adapter> adapters;
    std::set<std::string> names;
    std::set<std::string> sequences;
    for (const std::string& fileName : fastaFiles) {
        BAM::FastaReader reader{fileName};
        BAM::FastaSequence record;
        while (reader.GetNext(record)) {
            adapters.emplace_back(record.Name(), record.Bases(), static_cast<int32_t>(adapters.size()));
            names.insert(adapters.back().name);
            sequences.insert(adapters.back().sequence);
            sequences.insert(adapters.back().reverseComplement);
        }
        if (names.size() != adapters.size()) throw std::runtime_error{"Adapter names are not unique."};
        if (sequences.size() != 2 * adapters.size()) {
            throw std::runtime_error{"Adapter sequences are not unique. Some of them may be reverse complements."};
        }
    }
    // Without adapters every read would come out whole as non-passing, with exit code 0.
    if (adapters.empty()) {
        Utility::ErrorText error{BAM::BamErrors::FastaReader,
                                 "no adapter in the adapters file (a FASTA record starts with '>'):"};
        for (const std::string& fileName : fastaFiles) error.File(fileName);
        throw std::runtime_error{error};
    }
    return adapters;
}

AdapterSource ResolveAdapterSource(const std::string& adaptersName)
{
    const BAM::DataSet dataset{adaptersName};
    AdapterSource source;
    source.fastaFiles = dataset.ResourceFilenames("fasta");
    if (source.fastaFiles.empty()) {
        throw std::runtime_error{
            Utility::ErrorText{BAM::BamErrors::DataSetIo,
                               "the adapters dataset lists no FASTA file (no resource whose MetaType "
                               "holds \"fasta\"):"}
                .File(adaptersName)};
    }
    return source;
}

std::vector<Adapter> ReadAdapters(const std::string& fileName)
{
    return ReadAdaptersFromFasta(ResolveAdapterSource(fileName).fastaFiles);
}

}  // namespace Veskor::Deconcat
