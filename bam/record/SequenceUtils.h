#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Veskor::BAM {

// The complement of a base character: IUPAC letters of either case give the upper-case
// complement, "*" and "-" themselves, every other character the zero byte.
char Complement(char base) noexcept;

// Complements every character and reverses the text in place.
void ReverseComplement(std::string& bases) noexcept;
void ReverseComplement(std::span<char> bases) noexcept;

// The characters of `length` bases packed two per byte, first base in the high four bits, by the
// BAM base codes "=ACMGRSVTWYHKDBN".
std::string DecodePackedBases(const uint8_t* packed, std::size_t length);

// DecodePackedBases appending to `out`.
void AppendPackedBases(const uint8_t* packed, std::size_t length, std::string& out);

}  // namespace Veskor::BAM
