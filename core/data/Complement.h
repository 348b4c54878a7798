#pragma once

#include <span>
#include <string>

namespace Veskor::Data {

// The complement of a base character: IUPAC letters of either case give the upper-case
// complement, "*" and "-" themselves, every other character the zero byte. One table for the
// adapters the finders search and the reads the records hold.
char Complement(char base) noexcept;

// Complements every character and reverses the text in place.
void ReverseComplement(std::string& bases) noexcept;
void ReverseComplement(std::span<char> bases) noexcept;

}  // namespace Veskor::Data
