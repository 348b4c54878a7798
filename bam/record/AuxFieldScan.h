#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Veskor::BAM::internal {

// The tag code of a two-letter name: first character * 256 + second.
constexpr uint16_t TagCode(std::string_view name) noexcept
{
    return static_cast<uint16_t>(static_cast<uint8_t>(name[0]) << 8 | static_cast<uint8_t>(name[1]));
}

// The tag code of the field whose name starts at fieldStart; the caller keeps two bytes there.
inline uint16_t TagCodeAt(std::span<const uint8_t> block, std::size_t fieldStart) noexcept
{
    return static_cast<uint16_t>(block[fieldStart] << 8 | block[fieldStart + 1]);
}

// The two-letter name of a tag code.
std::string TagName(uint16_t code);

// Width in bytes of a "B" array element by subtype letter, or 0 for an unknown letter.
std::size_t ArrayElementWidth(char subtype) noexcept;

// Offset just behind the field that starts (with its two name bytes) at fieldStart. Throws
// std::runtime_error starting with errorPrefix for an unknown type or subtype letter, and for a
// field that is truncated, has an unterminated text or a negative or overlong array count.
std::size_t NextFieldOffset(std::span<const uint8_t> block, std::size_t fieldStart, std::string_view errorPrefix);

}  // namespace Veskor::BAM::internal
