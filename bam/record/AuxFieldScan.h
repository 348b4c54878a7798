#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace Veskor::BAM::internal {

// Width in bytes of a "B" array element by subtype letter, or 0 for an unknown letter.
std::size_t ArrayElementWidth(char subtype) noexcept;

// Offset just behind the field that starts (with its two name bytes) at fieldStart. Throws
// std::runtime_error starting with errorPrefix for an unknown type or subtype letter, and for a
// field that is truncated, has an unterminated text or a negative or overlong array count.
std::size_t NextFieldOffset(std::span<const uint8_t> block, std::size_t fieldStart, std::string_view errorPrefix);

}  // namespace Veskor::BAM::internal
