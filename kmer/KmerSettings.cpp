/*
 * Checks a k-mer size and derives the mask of its 2k low bits.
 */
#include "kmer/KmerSettings.h"

#include <stdexcept>

#include "core/utility/ErrorText.h"
#include "kmer/KmerErrors.h"

namespace Veskor {

KmerSettings::KmerSettings(int32_t kmerSize) : k(0), mask(0)
{
    if (kmerSize < 1 || kmerSize > 32)
        throw std::invalid_argument(Utility::ErrorText{KmerErrors::Parsing, "kmerSize must be in the range [1, 32]."});
    k = static_cast<uint8_t>(kmerSize);
    // Shifting by 64 is undefined, so k = 32 takes all ones; k = 3 gives 0x3F.
    mask = k == 32 ? ~uint64_t{0} : (uint64_t{1} << (2 * k)) - 1;
}

}  // namespace Veskor
