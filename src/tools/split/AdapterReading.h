#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "finder/Adapter.h"

namespace Veskor::Deconcat {

// Where the adapters come from: the FASTA files of a FASTA name or of a dataset XML's resources
// whose MetaType contains "fasta" (any letter case), resolved against the dataset's directory.
struct AdapterSource
{
    std::vector<std::string> fastaFiles;
};

// Throws the dataset errors of the adapters name, and for a dataset without a FASTA resource.
AdapterSource ResolveAdapterSource(const std::string& adaptersName);

// The adapters of a FASTA file or of the FASTA resources of a dataset XML, in file order, each
// indexed by its position. Throws for a file that cannot be read, a base without a complement,
// names or sequences (reverse complements included) that are not unique, and when there is no
// adapter at all.
std::vector<Adapter> ReadAdapters(const std::string& fileName);

// The adapters of the FASTA files in order, indices running on from file to file. Throws as
// ReadAdapters; uniqueness is checked after each file, the count of adapters after the last. A
// fault names its file and record and says what is wrong there. With `maxBases`, adapters of more
// bases than that in all are refused, saying what the files hold: past it, records are only counted.
std::vector<Adapter> ReadAdaptersFromFasta(const std::vector<std::string>& fastaFiles,
                                           std::optional<std::size_t> maxBases = std::nullopt);

}  // namespace Veskor::Deconcat
