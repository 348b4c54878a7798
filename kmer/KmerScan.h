#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "kmer/KmerSettings.h"

namespace Veskor {

// Base code of a text byte: A/a 0, C/c 1, G/g 2, T/t 3, the bytes 0-3 themselves,
// kNotABase for every other byte.
inline constexpr uint8_t kNotABase = 4;

inline const std::array<uint8_t, 256>& BaseCodeTable()
{
    static constexpr std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        t.fill(kNotABase);
        for (uint8_t b = 0; b < 4; ++b) t[b] = b;
        t['A'] = t['a'] = 0;
        t['C'] = t['c'] = 1;
        t['G'] = t['g'] = 2;
        t['T'] = t['t'] = 3;
        return t;
    }();
    return table;
}

// Calls visit(start, value) for every window of k bases of `text` that holds no non-base,
// in text order, with the window's start position. Throws std::runtime_error when the text
// is shorter than k.
template <typename Visit>
void ScanKmers(const KmerSettings& settings, std::string_view text, Visit&& visit)
{
    if (text.size() < settings.k)
        throw std::runtime_error("[vkmer] parsing ERROR: DNA sequence shorter than kmer size.");
    const auto& codes = BaseCodeTable();
    uint64_t value = 0;
    uint32_t run = 0;  // bases since the last non-base
    const auto k = settings.k;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t code = codes[static_cast<uint8_t>(text[i])];
        if (code == kNotABase) {
            value = 0;
            run = 0;
            continue;
        }
        value = ((value << 2) | code) & settings.mask;
        if (++run >= k) visit(i + 1 - k, value);
    }
}

}  // namespace Veskor
