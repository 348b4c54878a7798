#pragma once

#include <cstdint>

namespace Veskor {

// Word length k (1 to 32) of packed k-mers and the mask of their low 2k bits.
struct KmerSettings
{
    uint8_t k;
    uint64_t mask;

    // Throws std::invalid_argument when k lies outside [1, 32].
    explicit KmerSettings(int32_t kmerSize);
};

}  // namespace Veskor
