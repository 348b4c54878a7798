#include "bam/record/ClipSlices.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>

namespace Veskor::BAM::internal {

ClipRange ClampRange(std::size_t front, std::size_t length, std::size_t size) noexcept
{
    const std::size_t begin = std::min(front, size);
    const std::size_t end = std::min(begin + std::min(length, size - begin), size);
    return {begin, end};
}

ClipRange MirrorRange(std::size_t front, std::size_t length, std::size_t size) noexcept
{
    const ClipRange native = ClampRange(front, length, size);
    return {size - native.end, size - native.begin};
}

void SlicePackedBases(const uint8_t* packed, std::size_t begin, std::size_t count, uint8_t* out) noexcept
{
    const std::size_t bytes = (count + 1) / 2;
    if (bytes == 0) return;
    const uint8_t* src = packed + begin / 2;
    if (begin % 2 == 0) {
        std::memcpy(out, src, bytes);
    } else {
        // Every output byte joins the low nibble of one input byte with the high one of the next;
        // the last input byte is read only when the range reaches into it.
        const std::size_t full = count / 2;
        for (std::size_t i = 0; i < full; ++i)
            out[i] = static_cast<uint8_t>((src[i] << 4) | (src[i + 1] >> 4));
        if (count % 2 != 0) out[full] = static_cast<uint8_t>(src[full] << 4);
    }
    if (count % 2 != 0) out[bytes - 1] &= 0xF0;
}

void SliceQualities(std::span<const uint8_t> stored, std::size_t begin, std::size_t count, uint8_t* out) noexcept
{
    if (count == 0) return;
    if (stored.empty() || stored.front() == 0xFF) {
        std::memset(out, 0xFF, count);
        return;
    }
    const uint8_t* src = stored.data() + begin;
    for (std::size_t i = 0; i < count; ++i)
        out[i] = std::min<uint8_t>(src[i], 93);
}

void SliceQualityText(std::string_view text, std::size_t front, std::size_t length, std::string& out)
{
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    const ClipRange range = ClampRange(front, length, text.size());
    const std::size_t start = out.size();
    out.resize(start + range.Length());
    for (std::size_t i = 0; i < range.Length(); ++i) {
        const auto value = static_cast<uint8_t>(static_cast<uint8_t>(text[range.begin + i]) - 33);
        out[start + i] = static_cast<char>(std::min<uint8_t>(value, 93) + 33);
    }
}

namespace {

constexpr uint64_t Broadcast(uint8_t byte) noexcept { return 0x0101010101010101ULL * byte; }

// One bit (the high bit of its byte) per upper-case ASCII letter among eight characters.
uint64_t UpperCaseMask(uint64_t word) noexcept
{
    constexpr uint64_t high = Broadcast(0x80);
    const uint64_t low7 = word & ~high;
    // For bytes below 0x80: (c + 0x80 - 'A') has its high bit set when c >= 'A', and
    // (c + 0x80 - 'Z' - 1) has it clear when c <= 'Z'.
    const uint64_t atLeastA = low7 + Broadcast(0x80 - 'A');
    const uint64_t aboveZ = low7 + Broadcast(0x80 - 'Z' - 1);
    return atLeastA & ~aboveZ & ~word & high;
}

bool IsUpper(char c) noexcept { return c >= 'A' && c <= 'Z'; }

// Position of the call with the given number (from 0) at or after `from`, counting calls from
// `from`; the text's size when there is none.
std::size_t FindCall(std::string_view calls, std::size_t from, std::size_t number) noexcept
{
    std::size_t pos = from;
    while (pos + 8 <= calls.size()) {
        uint64_t word = 0;
        std::memcpy(&word, calls.data() + pos, 8);
        uint64_t mask = UpperCaseMask(word);
        const auto found = static_cast<std::size_t>(std::popcount(mask));
        if (found > number) {
            for (; number > 0; --number) mask &= mask - 1;
            return pos + static_cast<std::size_t>(std::countr_zero(mask)) / 8;
        }
        number -= found;
        pos += 8;
    }
    for (; pos < calls.size(); ++pos) {
        if (IsUpper(calls[pos])) {
            if (number == 0) return pos;
            --number;
        }
    }
    return calls.size();
}

}  // namespace

ClipRange PulseRange(std::string_view pulseCalls, std::size_t front, std::size_t length) noexcept
{
    if (length == 0) return {};
    const std::size_t first = FindCall(pulseCalls, 0, front);
    if (first == pulseCalls.size()) return {};
    const std::size_t last = FindCall(pulseCalls, first, length - 1);
    return {first, last == pulseCalls.size() ? pulseCalls.size() : last + 1};
}

}  // namespace Veskor::BAM::internal
