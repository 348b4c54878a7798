#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/utility/ErrorText.h"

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

// A tag's type letter for an error message: the letter when printable, else its code ("0x07").
std::string TypeLetterText(char type);

// Width in bytes of a "B" array element by subtype letter, or 0 for an unknown letter.
std::size_t ArrayElementWidth(char subtype) noexcept;

// Whether a "B" subtype letter is that of an integer element type.
constexpr bool IsIntegerSubtype(char subtype) noexcept
{
    return subtype == 'c' || subtype == 'C' || subtype == 's' || subtype == 'S' || subtype == 'i' || subtype == 'I';
}

// The "B" subtype letter of an array element type.
template <typename T>
constexpr char ArraySubtype() noexcept
{
    if constexpr (std::is_same_v<T, int8_t>) return 'c';
    if constexpr (std::is_same_v<T, uint8_t>) return 'C';
    if constexpr (std::is_same_v<T, int16_t>) return 's';
    if constexpr (std::is_same_v<T, uint16_t>) return 'S';
    if constexpr (std::is_same_v<T, int32_t>) return 'i';
    if constexpr (std::is_same_v<T, uint32_t>) return 'I';
    if constexpr (std::is_same_v<T, float>) return 'f';
}

// Appends the value part of a "B" field: subtype letter, element count and `count` elements of the
// subtype's width, copied as they are (little-endian). The caller keeps count within int32.
void AppendArrayValue(std::vector<uint8_t>& out, char subtype, const uint8_t* elements, std::size_t count);

// Appends the start of a "B" field's value, its subtype letter and element count, for the caller to
// append the elements. The caller keeps count within int32.
void AppendArrayHeader(std::vector<uint8_t>& out, char subtype, std::size_t count);

// Offset just behind the field that starts (with its two name bytes) at fieldStart. Throws
// std::runtime_error under errorHead for an unknown type or subtype letter, and for a field that
// is truncated, has an unterminated text or a negative or overlong array count.
std::size_t NextFieldOffset(std::span<const uint8_t> block, std::size_t fieldStart, Utility::ErrorHead errorHead);

// Calls visit(code, fieldStart, fieldEnd) for every field of an aux block in order while it returns
// true. Throws as NextFieldOffset, before visiting a field that is malformed.
template <typename Visit>
void ForEachField(std::span<const uint8_t> block, Utility::ErrorHead errorHead, Visit&& visit)
{
    std::size_t start = 0;
    while (start < block.size()) {
        const std::size_t end = NextFieldOffset(block, start, errorHead);
        if (!visit(TagCodeAt(block, start), start, end)) return;
        start = end;
    }
}

}  // namespace Veskor::BAM::internal
