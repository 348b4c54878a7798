#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "finder/Adapter.h"

namespace Veskor::Deconcat::Eval {

// The adapters of a FASTA file, read and checked by split's own adapter reading: records through
// the FASTA reader (names and bases trimmed of white space, carriage returns included), indices
// in file order, refused past `maxBases` in all. Throws as that reading does.
std::vector<Adapter> ReadAdapterFasta(const std::string& fileName, std::optional<std::size_t> maxBases);

struct Read
{
    std::string name;
    std::string bases;
};

// The records of a FASTA or FASTQ file of any name, each read as the FASTA reader reads one.
std::vector<Read> ReadSequenceFile(const std::string& fileName);

}  // namespace Veskor::Deconcat::Eval
