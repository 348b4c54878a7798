#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bam/record/AuxFieldScan.h"

namespace Veskor::BAM::internal {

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

// The field with this code among fields sorted by SortedAuxFields, or nullptr.
const AuxField* FindField(const std::vector<AuxField>& fields, uint16_t code) noexcept;

// Throws boost::bad_get, the error of reading a tag value as the wrong alternative.
[[noreturn]] void ThrowWrongType();

// The text of a "Z" or "H" field body (type letter onwards) of a scanned block. Throws
// boost::bad_get for any other type.
std::string_view TextOf(std::span<const uint8_t> body);

// The elements of a "B" field body, in place.
struct ArrayView
{
    char subtype = 0;
    std::size_t count = 0;
    const uint8_t* data = nullptr;
};

// The array of a field body of a scanned block; nothing when the field is no array.
std::optional<ArrayView> ArrayOf(std::span<const uint8_t> body) noexcept;

// The array of a field body; throws boost::bad_get unless it is an array of that subtype.
ArrayView ArrayOfSubtype(std::span<const uint8_t> body, char subtype);

// Appends new fields to an aux block under construction. `text` is working space of the caller.
class FieldWriter
{
public:
    FieldWriter(std::vector<uint8_t>& out, std::string& text) : out_{out}, text_{text} {}

    void Raw(const uint8_t* bytes, std::size_t size) { out_.insert(out_.end(), bytes, bytes + size); }

    // Name and type letter of a new field.
    void Header(uint16_t code, char type);

    // A "Z" or "H" field.
    void Text(uint16_t code, char type, std::string_view text);

    // A quality text field keeping characters [front, front + length) of the trimmed text, capped
    // as the quality fetcher caps them.
    void QualityText(uint16_t code, char type, std::string_view text, std::size_t front, std::size_t length);

    // A "B" field of count elements of the subtype, copied as they are.
    void ArrayBytes(uint16_t code, char subtype, const uint8_t* elements, std::size_t count);

    template <typename T>
    void Array(uint16_t code, std::span<const T> values)
    {
        ArrayBytes(code, ArraySubtype<T>(), reinterpret_cast<const uint8_t*>(values.data()), values.size());
    }

    void Int32(uint16_t code, int32_t value);

private:
    std::vector<uint8_t>& out_;
    std::string& text_;
};

}  // namespace Veskor::BAM::internal
