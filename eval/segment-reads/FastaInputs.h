#pragma once

#include <string>
#include <vector>

#include "src/tools/split/Adapter.h"

namespace Veskor::Deconcat::Eval {

// The adapters of a FASTA file, read and checked as tarno split reads its adapters file: records
// through the FASTA reader (names and bases trimmed of white space, carriage returns included),
// indices in file order. Throws what the reader throws, std::invalid_argument for a base without
// a complement, and std::runtime_error "Adapter names are not unique." or "Adapter sequences are
// not unique. Some of them may be reverse complements.".
std::vector<Adapter> ReadAdapterFasta(const std::string& fileName);

struct Read
{
    std::string name;
    std::string bases;
};

// The records of a FASTA or FASTQ file of any name, each read as the FASTA reader reads one.
std::vector<Read> ReadSequenceFile(const std::string& fileName);

}  // namespace Veskor::Deconcat::Eval
