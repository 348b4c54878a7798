#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Bases joined as they are stored, packed two per byte (first base in the high four bits), so that
// joining never decodes and encodes them again. Reverse complements take the complement of
// Complement, as decoding, ReverseComplement and encoding the characters would.
class PackedBasesJoin
{
public:
    void Reserve(std::size_t bases) { bytes_.reserve((bases + 1) / 2); }

    // Appends `length` packed bases, or their reverse complement.
    void Append(const uint8_t* packed, std::size_t length, bool reverseComplement);

    std::size_t Size() const noexcept { return size_; }
    // The packed bases; the low four bits of an odd count's last byte are 0.
    std::span<const uint8_t> Bytes() const noexcept { return bytes_; }

private:
    void AppendBase(uint8_t code);

    std::vector<uint8_t> bytes_;
    std::size_t size_ = 0;
};

}  // namespace Veskor::BAM
