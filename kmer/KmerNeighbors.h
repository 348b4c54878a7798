#pragma once

#include <vector>

#include "kmer/Kmer.h"

namespace Veskor {

// The 3k + 1 distinct k-mers within one substitution of `kmer`, itself included, from the
// last base to the first and per base in code order A, C, G, T.
std::vector<Kmer> KmerNeighbors(const Kmer& kmer);

}  // namespace Veskor
