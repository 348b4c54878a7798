/*
 * Lists the k-mers one base substitution away from a given one, with duplicates removed through a
 * hash set.
 */
#include "kmer/KmerNeighbors.h"

#include <tsl/robin_set.h>

namespace Veskor {

std::vector<Kmer> KmerNeighbors(const Kmer& kmer)
{
    std::vector<Kmer> neighbors;
    neighbors.reserve(4 * size_t{kmer.k});
    tsl::robin_set<uint64_t> seen(4 * size_t{kmer.k});
    for (uint32_t p = 0; p < kmer.k; ++p) {
        // Clears position p's two bits, counting from the last base; b then writes A, C, G or T
        // there.
        const uint64_t cleared = kmer.value & ~(uint64_t{3} << (2 * p));
        for (uint64_t b = 0; b < 4; ++b) {
            const uint64_t w = cleared | (b << (2 * p));
            // The original k-mer recurs at every position; the set keeps only its first
            // occurrence.
            if (seen.insert(w).second) neighbors.push_back(Kmer{w, kmer.k});
        }
    }
    return neighbors;
}

}  // namespace Veskor
