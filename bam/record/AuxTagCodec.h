#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bam/record/AuxTagValue.h"

namespace Veskor::BAM {

// All tags of one record by two-letter name, in byte-wise name order.
using AuxTagMap = std::map<std::string, AuxTagValue>;

// Converts between AuxTagValue and the bytes of BAM optional fields. All errors are
// std::runtime_error; decoding never reads outside the given block.
class AuxTagCodec
{
public:
    // The value part of a field (no name, no type letter). Throws on the empty value and on ASCII
    // values that are not integers in 33..127.
    static std::vector<uint8_t> Encode(const AuxTagValue& value, AuxTagModifier extra);

    // As Encode, appending to out; out is unchanged when it throws.
    static void EncodeInto(const AuxTagValue& value, AuxTagModifier extra, std::vector<uint8_t>& out);

    // The BAM type letter of the value. Throws on the empty value and on ASCII values that are not
    // integers in 33..126.
    static char TypeLetter(const AuxTagValue& value, AuxTagModifier extra);

    // The value of the field whose type letter stands at typeOffset in an aux block. Throws on an
    // unknown type letter and on a field that runs past the block.
    static AuxTagValue DecodeValue(std::span<const uint8_t> block, std::size_t typeOffset);

    // Every field of a whole aux block; a name met twice keeps the later value. Throws as DecodeValue.
    static AuxTagMap Decode(std::span<const uint8_t> block);

    // A whole aux block in map order; empty values are left out. Throws on a name that is not two
    // characters long and on values Encode refuses.
    static std::vector<uint8_t> EncodeBlock(const AuxTagMap& tags);
    // Appends the field EncodeBlock writes for one tag, nothing for an empty value; throws as it does.
    static void AppendField(std::string_view name, const AuxTagValue& value, std::vector<uint8_t>& block);

    // Reads a "B" array whose element count stands at offset; leaves offset behind the last element.
    // Throws on a negative count or elements past the block.
    template <typename T>
    static std::vector<T> ReadArray(std::span<const uint8_t> block, std::size_t& offset);
};

}  // namespace Veskor::BAM
