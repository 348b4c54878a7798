#pragma once

#include <string_view>
#include <vector>

#include "kmer/Kmer.h"
#include "kmer/KmerSettings.h"

namespace Veskor {

// One k-mer per window of k bases of `text` in text order; windows holding a non-base give
// none. Throws std::runtime_error when the text is shorter than k.
std::vector<Kmer> SequenceToKmers(const KmerSettings& settings, std::string_view text);

}  // namespace Veskor
