#include "bam/record/ClipSlices.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
        for (std::size_t i = 0; i < full; ++i) out[i] = static_cast<uint8_t>((src[i] << 4) | (src[i + 1] >> 4));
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
    for (std::size_t i = 0; i < count; ++i) out[i] = std::min(src[i], MAX_QUALITY);
}

namespace {

constexpr uint64_t Broadcast(uint8_t byte) noexcept { return 0x0101010101010101ULL * byte; }
constexpr uint64_t kHighBits = Broadcast(0x80);

// One bit (the high bit of its byte) per character in [low, high] among eight characters.
uint64_t InRangeMask(uint64_t word, uint8_t low, uint8_t high) noexcept
{
    const uint64_t low7 = word & ~kHighBits;
    // For bytes below 0x80: (c + 0x80 - low) has its high bit set when c >= low, and
    // (c + 0x80 - high - 1) has it clear when c <= high.
    const uint64_t atLeastLow = low7 + Broadcast(static_cast<uint8_t>(0x80 - low));
    const uint64_t aboveHigh = low7 + Broadcast(static_cast<uint8_t>(0x80 - high - 1));
    return atLeastLow & ~aboveHigh & ~word & kHighBits;
}

// Number of bytes flagged in a mask of high bits.
std::size_t CountFlags(uint64_t mask) noexcept { return static_cast<std::size_t>(((mask >> 7) * Broadcast(1)) >> 56); }

}  // namespace

std::string_view TrimBlanks(std::string_view text) noexcept
{
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) + 1 - first);
}

void SliceQualityText(std::string_view text, std::size_t front, std::size_t length, std::string& out)
{
    text = TrimBlanks(text);
    const ClipRange range = ClampRange(front, length, text.size());
    const std::size_t start = out.size();
    out.append(text.substr(range.begin, range.Length()));
    // Characters outside "!".."~" are rare: check eight at a time, fix one by one.
    char* kept = out.data() + start;
    for (std::size_t i = 0; i < range.Length(); i += 8) {
        const std::size_t n = std::min<std::size_t>(8, range.Length() - i);
        uint64_t word = Broadcast('I');
        std::memcpy(&word, kept + i, n);
        if (InRangeMask(word, '!', '~') == kHighBits) continue;
        for (std::size_t j = i; j < i + n; ++j) {
            const auto value = static_cast<uint8_t>(static_cast<uint8_t>(kept[j]) - 33);
            kept[j] = static_cast<char>(std::min(value, MAX_QUALITY) + 33);
        }
    }
}

namespace {

bool IsUpper(char c) noexcept { return c >= 'A' && c <= 'Z'; }

// Skips whole 32-character blocks from `pos` while they hold no more than `number` calls, taking
// the calls skipped off `number`; returns the position reached.
using SkipBlocks = std::size_t (*)(std::string_view calls, std::size_t pos, std::size_t& number);

std::size_t SkipBlocksPortable(std::string_view calls, std::size_t pos, std::size_t& number) noexcept
{
    // The flags of four words summed bytewise stay below 5 per byte.
    while (pos + 32 <= calls.size()) {
        uint64_t sum = 0;
        for (std::size_t w = 0; w < 4; ++w) {
            uint64_t word = 0;
            std::memcpy(&word, calls.data() + pos + 8 * w, 8);
            sum += InRangeMask(word, 'A', 'Z') >> 7;
        }
        const std::size_t found = static_cast<std::size_t>((sum * Broadcast(1)) >> 56);
        if (found > number) break;
        number -= found;
        pos += 32;
    }
    return pos;
}

#if defined(__x86_64__)
__attribute__((target("avx2,popcnt"))) std::size_t SkipBlocksAvx2(std::string_view calls, std::size_t pos,
                                                                  std::size_t& number) noexcept
{
    const __m256i first = _mm256_set1_epi8('A');
    const __m256i span = _mm256_set1_epi8('Z' - 'A');
    while (pos + 32 <= calls.size()) {
        const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(calls.data() + pos));
        // Upper case exactly when c - 'A' is at most 25 as an unsigned byte.
        const __m256i offset = _mm256_sub_epi8(chars, first);
        const __m256i upper = _mm256_cmpeq_epi8(_mm256_min_epu8(offset, span), offset);
        const auto found = static_cast<std::size_t>(_mm_popcnt_u32(static_cast<uint32_t>(_mm256_movemask_epi8(upper))));
        if (found > number) break;
        number -= found;
        pos += 32;
    }
    return pos;
}
#endif

SkipBlocks ChooseSkipBlocks() noexcept
{
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return SkipBlocksAvx2;
#endif
    return SkipBlocksPortable;
}

// Position of the call with the given number (from 0) at or after `from`, counting calls from
// `from`; the text's size when there is none.
std::size_t FindCall(std::string_view calls, std::size_t from, std::size_t number, SkipBlocks skipBlocks) noexcept
{
    std::size_t pos = skipBlocks(calls, from, number);
    while (pos + 8 <= calls.size()) {
        uint64_t word = 0;
        std::memcpy(&word, calls.data() + pos, 8);
        uint64_t mask = InRangeMask(word, 'A', 'Z');
        const std::size_t found = CountFlags(mask);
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

ClipRange FindPulseRange(std::string_view pulseCalls, std::size_t front, std::size_t length, SkipBlocks skipBlocks,
                         CallCursor& cursor) noexcept
{
    if (length == 0) return {};
    std::size_t from = 0;
    std::size_t number = front;
    if (cursor.valid && cursor.base <= front) {
        from = cursor.pulse;
        number = front - cursor.base;
    }
    const std::size_t first = FindCall(pulseCalls, from, number, skipBlocks);
    if (first == pulseCalls.size()) return {};
    cursor = {front, first, true};
    const std::size_t last = FindCall(pulseCalls, first, length - 1, skipBlocks);
    if (last == pulseCalls.size()) return {first, pulseCalls.size()};
    cursor = {front + length - 1, last, true};
    return {first, last + 1};
}

SkipBlocks Processor() noexcept
{
    // The processor's abilities do not change while the program runs.
    static const SkipBlocks skipBlocks = ChooseSkipBlocks();
    return skipBlocks;
}

}  // namespace

ClipRange PulseRange(std::string_view pulseCalls, std::size_t front, std::size_t length) noexcept
{
    CallCursor fromStart;
    return FindPulseRange(pulseCalls, front, length, Processor(), fromStart);
}

ClipRange PulseRangePortable(std::string_view pulseCalls, std::size_t front, std::size_t length) noexcept
{
    CallCursor fromStart;
    return FindPulseRange(pulseCalls, front, length, SkipBlocksPortable, fromStart);
}

ClipRange PulseRange(std::string_view pulseCalls, std::size_t front, std::size_t length, CallCursor& cursor) noexcept
{
    return FindPulseRange(pulseCalls, front, length, Processor(), cursor);
}

}  // namespace Veskor::BAM::internal
