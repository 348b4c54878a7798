#pragma once

#include <cstdint>

namespace Veskor {

// A DNA word of up to 32 bases, two bits per base (A 0, C 1, G 2, T 3), first base highest.
struct Kmer
{
    uint64_t value = 0;
    uint8_t k = 0;

    friend bool operator==(const Kmer&, const Kmer&) = default;
};

// The reverse complement of `kmer`, packed the same way with the same k.
Kmer ReverseComplement(const Kmer& kmer);

}  // namespace Veskor
