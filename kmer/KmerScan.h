#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "core/utility/ErrorText.h"
#include "kmer/KmerErrors.h"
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
        throw std::runtime_error(Utility::ErrorText{KmerErrors::Parsing, "DNA sequence shorter than kmer size."});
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

// ScanKmers for the windows that pass a cheap test: calls visit(start, value) for every window
// of k bases of `text` that holds no non-base and for which maybe(value) is 1, in text order.
// `maybe` returns 0 or 1 and runs for every position, also where the window holds a non-base
// (the value is then meaningless), so it must not throw and should not branch: the positions
// are tested in blocks without a branch and only those that pass are visited. Throws
// std::runtime_error when the text is shorter than k.
template <typename Maybe, typename Visit>
void ScanKmersPassing(const KmerSettings& settings, std::string_view text, Maybe&& maybe, Visit&& visit)
{
    if (text.size() < settings.k)
        throw std::runtime_error(Utility::ErrorText{KmerErrors::Parsing, "DNA sequence shorter than kmer size."});
    constexpr size_t kBlock = 512;
    std::array<uint64_t, kBlock> values;
    std::array<uint32_t, kBlock> ends;
    const auto& codes = BaseCodeTable();
    const uint64_t mask = settings.mask;
    const int64_t k = settings.k;
    // A non-base enters the value as some base; the window is only taken once k bases have
    // followed it.
    uint64_t value = 0;
    int64_t lastNonBase = -1;
    for (size_t blockStart = 0; blockStart < text.size(); blockStart += kBlock) {
        const size_t blockEnd = std::min(text.size(), blockStart + kBlock);
        size_t count = 0;
        for (size_t i = blockStart; i < blockEnd; ++i) {
            const uint8_t code = codes[static_cast<uint8_t>(text[i])];
            value = (value << 2) | (code & 3);
            const auto position = static_cast<int64_t>(i);
            lastNonBase = code == kNotABase ? position : lastNonBase;
            const uint64_t v = value & mask;
            values[count] = v;
            ends[count] = static_cast<uint32_t>(i);
            count += static_cast<size_t>(maybe(v) & static_cast<uint64_t>(position - lastNonBase >= k));
        }
        for (size_t c = 0; c < count; ++c) visit(ends[c] + 1 - static_cast<size_t>(k), values[c]);
    }
}

// ScanKmersPassing for a test made of a test of words of `half` bases (1 to k): a window passes
// when maybe(word) is 1 for its first `half` bases or for its last `half` bases. Each word is
// tested once, at the position where it ends.
// With half = k this gives what ScanKmersPassing gives, but its register of passed words costs
// the clean-array scan about 15 %, so the two loops stay apart.
template <typename Maybe, typename Visit>
void ScanKmersWithHalvesPassing(const KmerSettings& settings, uint32_t half, std::string_view text, Maybe&& maybe,
                                Visit&& visit)
{
    if (text.size() < settings.k)
        throw std::runtime_error(Utility::ErrorText{KmerErrors::Parsing, "DNA sequence shorter than kmer size."});
    constexpr size_t kBlock = 512;
    std::array<uint64_t, kBlock> values;
    std::array<uint32_t, kBlock> ends;
    const auto& codes = BaseCodeTable();
    const uint64_t mask = settings.mask;
    const uint64_t halfMask = half >= 32 ? ~uint64_t{0} : (uint64_t{1} << (2 * half)) - 1;
    const uint32_t gap = settings.k - half;  // from the first half's end to the window's end
    const int64_t k = settings.k;
    uint64_t value = 0;
    uint64_t passed = 0;  // one bit per position, the latest lowest: whether its word passed
    int64_t lastNonBase = -1;
    for (size_t blockStart = 0; blockStart < text.size(); blockStart += kBlock) {
        const size_t blockEnd = std::min(text.size(), blockStart + kBlock);
        size_t count = 0;
        for (size_t i = blockStart; i < blockEnd; ++i) {
            const uint8_t code = codes[static_cast<uint8_t>(text[i])];
            value = (value << 2) | (code & 3);
            const auto position = static_cast<int64_t>(i);
            lastNonBase = code == kNotABase ? position : lastNonBase;
            passed = (passed << 1) | maybe(value & halfMask);
            values[count] = value & mask;
            ends[count] = static_cast<uint32_t>(i);
            count +=
                static_cast<size_t>((passed | (passed >> gap)) & static_cast<uint64_t>(position - lastNonBase >= k));
        }
        for (size_t c = 0; c < count; ++c) visit(ends[c] + 1 - static_cast<size_t>(k), values[c]);
    }
}

}  // namespace Veskor
