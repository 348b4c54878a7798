#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Veskor::BAM::internal {

// The highest quality value the fetchers and the clip give; higher stored values are capped to it.
inline constexpr uint8_t MAX_QUALITY = 93;

// A right-open range of positions.
struct ClipRange
{
    std::size_t begin = 0;
    std::size_t end = 0;

    std::size_t Length() const noexcept { return end - begin; }
    friend bool operator==(const ClipRange&, const ClipRange&) = default;
};

// [front, front + length) intersected with [0, size): the part of a range that an array of
// `size` values holds.
ClipRange ClampRange(std::size_t front, std::size_t length, std::size_t size) noexcept;

// The native range [front, front + length) of an array of `size` values stored in reverse order.
ClipRange MirrorRange(std::size_t front, std::size_t length, std::size_t size) noexcept;

// Writes the 4-bit codes [begin, begin + count) of a packed BAM sequence to out, packed again
// ((count + 1) / 2 bytes, an odd count leaving the last low nibble 0). The caller keeps the range
// inside the sequence.
void SlicePackedBases(const uint8_t* packed, std::size_t begin, std::size_t count, uint8_t* out) noexcept;

// Writes the stored qualities [begin, begin + count) to out as the quality fetcher and writer
// would: values above 93 become 93, and qualities marked absent (first stored byte 255) stay
// absent (255).
void SliceQualities(std::span<const uint8_t> stored, std::size_t begin, std::size_t count, uint8_t* out) noexcept;

// The text without the blanks (" \t\n\v\f\r") around it, as quality texts are read.
std::string_view TrimBlanks(std::string_view text) noexcept;

// Appends the Phred+33 characters [front, front + length) of a quality text tag to out, after the
// blanks around the text are trimmed and every value is capped at 93; positions past the text are
// left out.
void SliceQualityText(std::string_view text, std::size_t front, std::size_t length, std::string& out);

// The pulses from the call of base `front` to the call of base front + length - 1 (inclusive) in a
// pulse-call text whose upper-case letters are base calls; empty when length is 0 or the text has
// no call for base `front`, cut at the text's end when it has too few calls.
ClipRange PulseRange(std::string_view pulseCalls, std::size_t front, std::size_t length) noexcept;

// PulseRange without the processor-specific search, which PulseRange uses where it can.
ClipRange PulseRangePortable(std::string_view pulseCalls, std::size_t front, std::size_t length) noexcept;

// The last base call a search of one pulse-call text found: base number `base` is called at pulse
// `pulse`.
struct CallCursor
{
    std::size_t base = 0;
    std::size_t pulse = 0;
    bool valid = false;
};

// PulseRange of the text the cursor was found in, searching on from the cursor when it lies at or
// before base `front`, so that pieces cut in order scan the text once; moves the cursor to the
// last call found.
ClipRange PulseRange(std::string_view pulseCalls, std::size_t front, std::size_t length, CallCursor& cursor) noexcept;

}  // namespace Veskor::BAM::internal
