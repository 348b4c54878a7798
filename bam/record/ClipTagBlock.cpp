/*
 * Reads and writes fields of a BAM aux tag block. SortedAuxFields indexes the fields by tag code,
 * either by scanning the block or from known type offsets, and FindField searches that index.
 * TextOf, ArrayOf and ArrayOfSubtype view a field body by type and throw boost::bad_get when the
 * type is wrong. FieldWriter appends newly encoded fields to its output.
 */
#include "bam/record/ClipTagBlock.h"

#include <algorithm>
#include <cstring>

#include <boost/variant/get.hpp>

#include "bam/header/BamErrors.h"
#include "bam/record/ClipSlices.h"
#include "bam/record/RecordError.h"

namespace Veskor::BAM::internal {

void SortedAuxFields(std::span<const uint8_t> block, std::span<const int32_t> typeOffsets,
                     std::vector<AuxField>& fields)
{
    fields.clear();
    if (typeOffsets.empty()) {
        ForEachField(block, BamErrors::BamRecord, [&fields](uint16_t code, std::size_t start, std::size_t end) {
            fields.push_back({code, start, end});
            return true;
        });
    } else {
        for (std::size_t i = 0; i < typeOffsets.size(); ++i) {
            // Each offset points at a field's type byte; the two-byte tag code comes just before
            // it, and each field ends where the next one starts.
            const auto start = static_cast<std::size_t>(typeOffsets[i]) - 2;
            const std::size_t end =
                i + 1 < typeOffsets.size() ? static_cast<std::size_t>(typeOffsets[i + 1]) - 2 : block.size();
            fields.push_back({TagCodeAt(block, start), start, end});
        }
    }
    // The sort is stable, so fields with equal codes keep their block order for the following
    // step.
    std::stable_sort(fields.begin(), fields.end(),
                     [](const AuxField& a, const AuxField& b) { return a.code < b.code; });
    // Of equal names keep the last, as decoding into a map would.
    const auto last = std::unique(fields.rbegin(), fields.rend(),
                                  [](const AuxField& a, const AuxField& b) { return a.code == b.code; });
    // unique over the reversed range keeps the last of each code and packs the survivors at the
    // back: codes [A, B, B'] leave [A, B'] from index 1, and base() gives that index.
    fields.erase(fields.begin(), last.base());
}

// Binary search, so the fields must be sorted by code as SortedAuxFields leaves them; null when
// the code is absent.
const AuxField* FindField(const std::vector<AuxField>& fields, uint16_t code) noexcept
{
    const auto it =
        std::lower_bound(fields.begin(), fields.end(), code, [](const AuxField& f, uint16_t c) { return f.code < c; });
    return it != fields.end() && it->code == code ? &*it : nullptr;
}

// The exception boost::get throws on a variant type mismatch.
void ThrowWrongType() { throw boost::bad_get{}; }

std::string_view TextOf(std::span<const uint8_t> body)
{
    // The body starts with its type byte; text is read only from 'Z' and 'H' fields.
    if (body.empty() || (body[0] != 'Z' && body[0] != 'H')) ThrowWrongType();
    // The scan guaranteed the terminating NUL, which the body ends with.
    return {reinterpret_cast<const char*>(body.data() + 1), body.size() - 2};
}

std::optional<ArrayView> ArrayOf(std::span<const uint8_t> body) noexcept
{
    // A 'B' body is the type byte, the subtype, an int32 count, then the elements from byte 6.
    if (body.size() < 6 || body[0] != 'B') return std::nullopt;
    int32_t count = 0;
    // memcpy reads the count without any alignment need, in host byte order.
    std::memcpy(&count, body.data() + 2, sizeof count);
    return ArrayView{static_cast<char>(body[1]), static_cast<std::size_t>(count), body.data() + 6};
}

ArrayView ArrayOfSubtype(std::span<const uint8_t> body, char subtype)
{
    const auto array = ArrayOf(body);
    if (!array || array->subtype != subtype) ThrowWrongType();
    return *array;
}

void FieldWriter::Header(uint16_t code, char type)
{
    // The code's high byte is written first, then the low byte, then the type character.
    out_.push_back(static_cast<uint8_t>(code >> 8));
    out_.push_back(static_cast<uint8_t>(code & 0xFF));
    out_.push_back(static_cast<uint8_t>(type));
}

void FieldWriter::Text(uint16_t code, char type, std::string_view text)
{
    Header(code, type);
    Raw(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    out_.push_back(0);
}

void FieldWriter::QualityText(uint16_t code, char type, std::string_view text, std::size_t front, std::size_t length)
{
    // The member buffer is reused across calls and holds the trimmed, capped text only until the
    // next call.
    text_.clear();
    SliceQualityText(text, front, length, text_);
    Text(code, type, text_);
}

void FieldWriter::ArrayBytes(uint16_t code, char subtype, const uint8_t* elements, std::size_t count)
{
    Header(code, 'B');
    AppendArrayValue(out_, subtype, elements, count);
}

void FieldWriter::Int32(uint16_t code, int32_t value)
{
    Header(code, 'i');
    // Writes the value's in-memory bytes, in host byte order.
    Raw(reinterpret_cast<const uint8_t*>(&value), sizeof value);
}

}  // namespace Veskor::BAM::internal
