#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Veskor::BAM::internal {

// The tag code of a two-letter name: first character * 256 + second.
constexpr uint16_t TagCode(std::string_view name) noexcept
{
    return static_cast<uint16_t>(static_cast<uint8_t>(name[0]) << 8 | static_cast<uint8_t>(name[1]));
}

// One optional field of an aux block: its tag code and its bytes [begin, end), from the first
// name byte.
struct AuxField
{
    uint16_t code = 0;
    std::size_t begin = 0;
    std::size_t end = 0;

    // Type letter and value bytes, without the name.
    std::span<const uint8_t> Body(std::span<const uint8_t> block) const noexcept
    {
        return block.subspan(begin + 2, end - begin - 2);
    }
};

// Replaces `fields` with the fields of `block` in byte-wise name order; of two fields with one name
// the later stays. `typeOffsets`, when not empty, are the offsets of every field's type letter in
// block order (a record's tag index) and spare scanning the block. Throws std::runtime_error
// "[vkbam] BAM record ERROR: ..." for an unknown type letter and for a field that runs past the block.
void SortedAuxFields(std::span<const uint8_t> block, std::span<const int32_t> typeOffsets,
                     std::vector<AuxField>& fields);

}  // namespace Veskor::BAM::internal
