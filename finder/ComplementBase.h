#pragma once

#include <string>
#include <string_view>

namespace Veskor::Deconcat {

// The upper-case IUPAC complement of `base` (either case); "*" and "-" map to themselves.
// Throws std::invalid_argument "<base> is an invalid base!" for any other character.
char ComplementBase(char base);

// Every character complemented, in reverse order; always upper case. Throws as ComplementBase.
std::string ReverseComplement(std::string_view bases);

}  // namespace Veskor::Deconcat
