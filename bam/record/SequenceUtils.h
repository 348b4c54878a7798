#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/data/Complement.h"

namespace Veskor::BAM {

// The complement table is a sequence primitive of core/data, shared with the adapter finders.
using Data::Complement;
using Data::ReverseComplement;

// The characters of `length` bases packed two per byte, first base in the high four bits, by the
// BAM base codes "=ACMGRSVTWYHKDBN".
std::string DecodePackedBases(const uint8_t* packed, std::size_t length);

// DecodePackedBases appending to `out`.
void AppendPackedBases(const uint8_t* packed, std::size_t length, std::string& out);

}  // namespace Veskor::BAM
