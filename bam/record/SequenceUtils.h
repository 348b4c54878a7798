#pragma once

#include <string>
#include <string_view>

namespace Veskor::BAM {

// The complement of a base character: IUPAC letters of either case give the upper-case
// complement, "*" and "-" themselves, every other character the zero byte.
char Complement(char base) noexcept;

// Complements every character and reverses the text in place.
void ReverseComplement(std::string& bases) noexcept;

// The character of a 4-bit BAM base code ("=ACMGRSVTWYHKDBN").
char DecodeBase(unsigned code) noexcept;

}  // namespace Veskor::BAM
