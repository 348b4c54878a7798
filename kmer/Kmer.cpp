#include "kmer/Kmer.h"

namespace Veskor {

Kmer ReverseComplement(const Kmer& kmer)
{
    // Complementing is NOT; then reverse the 32 two-bit groups and drop the unused ones.
    uint64_t v = ~kmer.value;
    v = ((v >> 2) & 0x3333333333333333ULL) | ((v & 0x3333333333333333ULL) << 2);
    v = ((v >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((v & 0x0F0F0F0F0F0F0F0FULL) << 4);
    v = ((v >> 8) & 0x00FF00FF00FF00FFULL) | ((v & 0x00FF00FF00FF00FFULL) << 8);
    v = ((v >> 16) & 0x0000FFFF0000FFFFULL) | ((v & 0x0000FFFF0000FFFFULL) << 16);
    v = (v >> 32) | (v << 32);
    return Kmer{v >> (2 * (32 - kmer.k)), kmer.k};
}

}  // namespace Veskor
