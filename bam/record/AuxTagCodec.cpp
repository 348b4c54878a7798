/*
 * Translates AuxTagValue to and from the bytes of BAM optional fields. Decoding always measures a
 * field with NextFieldOffset before DecodeChecked reads it, so reads stay inside the block.
 * Encoding picks a type letter with TypeLetter and writes the value with EncodeInto; AppendField
 * joins name, letter and value, and EncodeBlock repeats that for each map entry. Numbers and array
 * elements are copied as raw host bytes, and the static_assert ties those bytes to little-endian.
 */
#include "bam/record/AuxTagCodec.h"

#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "bam/header/BamErrors.h"
#include "bam/record/AuxFieldScan.h"
#include "core/utility/ErrorText.h"

namespace Veskor::BAM {
namespace {

// The memcpy of numbers in both directions gives BAM's byte order only on a little-endian host, so
// the file does not compile on any other.
static_assert(std::endian::native == std::endian::little, "BAM aux bytes are copied as little-endian values");

[[noreturn]] void FailFormat(const std::string& problem)
{
    throw std::runtime_error{Utility::ErrorText{BamErrors::BamTagFormat, problem}};
}

// The value's own modifier or the caller's extra one is enough to turn an integer into a one-byte
// 'A' character.
bool WantsAscii(const AuxTagValue& value, AuxTagModifier extra)
{
    return value.Modifier() == AuxTagModifier::ASCII_CHAR || extra == AuxTagModifier::ASCII_CHAR;
}

// Lets EncodeInto assert that any alternative that is not empty, arithmetic or a string is a
// vector.
template <typename T>
struct IsVector : std::false_type
{};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type
{};

void AppendBytes(std::vector<uint8_t>& out, const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + length);
}

template <typename T>
T ReadScalar(std::span<const uint8_t> block, std::size_t offset)
{
    // memcpy avoids unaligned reads; callers have already checked that the bytes lie inside the
    // block.
    T value;
    std::memcpy(&value, block.data() + offset, sizeof value);
    return value;
}

// Decodes the value whose type letter stands at typeOffset; the field was checked to end at fieldEnd.
AuxTagValue DecodeChecked(std::span<const uint8_t> block, std::size_t typeOffset, std::size_t fieldEnd)
{
    const char type = static_cast<char>(block[typeOffset]);
    const std::size_t at = typeOffset + 1;
    // The scalar reads below need no bounds test of their own, because NextFieldOffset has already
    // checked each type's width.
    switch (type) {
        case 'A':
        case 'a': {
            AuxTagValue value{ReadScalar<uint8_t>(block, at)};
            value.SetModifier(AuxTagModifier::ASCII_CHAR);
            return value;
        }
        case 'c': return AuxTagValue{ReadScalar<int8_t>(block, at)};
        case 'C': return AuxTagValue{ReadScalar<uint8_t>(block, at)};
        case 's': return AuxTagValue{ReadScalar<int16_t>(block, at)};
        case 'S': return AuxTagValue{ReadScalar<uint16_t>(block, at)};
        case 'i': return AuxTagValue{ReadScalar<int32_t>(block, at)};
        case 'I': return AuxTagValue{ReadScalar<uint32_t>(block, at)};
        case 'f': return AuxTagValue{ReadScalar<float>(block, at)};
        case 'Z':
        case 'H': {
            // The length leaves out the NUL: fieldEnd sits just past it, so a text "XYZ" followed
            // by NUL gives fieldEnd - at - 1 = 3.
            AuxTagValue value{std::string{reinterpret_cast<const char*>(block.data() + at), fieldEnd - at - 1}};
            if (type == 'H') value.SetModifier(AuxTagModifier::HEX_STRING);
            return value;
        }
        case 'B': {
            // at holds the subtype letter, so ReadArray starts at the count just behind it and
            // checks that count against the block again.
            std::size_t offset = at + 1;
            switch (static_cast<char>(block[at])) {
                case 'c': return AuxTagValue{AuxTagCodec::ReadArray<int8_t>(block, offset)};
                case 'C': return AuxTagValue{AuxTagCodec::ReadArray<uint8_t>(block, offset)};
                case 's': return AuxTagValue{AuxTagCodec::ReadArray<int16_t>(block, offset)};
                case 'S': return AuxTagValue{AuxTagCodec::ReadArray<uint16_t>(block, offset)};
                case 'i': return AuxTagValue{AuxTagCodec::ReadArray<int32_t>(block, offset)};
                case 'I': return AuxTagValue{AuxTagCodec::ReadArray<uint32_t>(block, offset)};
                case 'f': return AuxTagValue{AuxTagCodec::ReadArray<float>(block, offset)};
                default: break;
            }
            FailFormat("unsupported array-tag-type encountered: " +
                       internal::TypeLetterText(static_cast<char>(block[at])));
        }
        default: FailFormat("unsupported tag-type encountered: " + internal::TypeLetterText(type));
    }
}

}  // namespace

void AuxTagCodec::EncodeInto(const AuxTagValue& value, AuxTagModifier extra, std::vector<uint8_t>& out)
{
    // An ASCII value is written as the single byte from ToAscii, which throws for non-integers and
    // for values outside 33..127 before anything is appended.
    if (WantsAscii(value, extra)) {
        out.push_back(static_cast<uint8_t>(value.ToAscii()));
        return;
    }
    std::visit(
        [&](const auto& held) {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, std::monostate>) {
                // Every throw in this lambda comes before the first append, which keeps out
                // unchanged on error.
                FailFormat("unsupported tag-type encountered: 0");
            } else if constexpr (std::is_arithmetic_v<Held>) {
                // A number goes out as its host bytes; an int16 of 300 is written as 2C 01.
                AppendBytes(out, &held, sizeof held);
            } else if constexpr (std::is_same_v<Held, std::string>) {
                out.reserve(out.size() + held.size() + 1);
                AppendBytes(out, held.data(), held.size());
                // Text gets its NUL terminator, which NextFieldOffset looks for when the field is
                // read back.
                out.push_back(0);
            } else {
                static_assert(IsVector<Held>::value);
                using Element = typename Held::value_type;
                // The count is written as an int32, so a longer array is refused instead of having
                // its count cut short.
                if (held.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
                    FailFormat("array too long for a BAM tag: " + std::to_string(held.size()));
                internal::AppendArrayValue(out, internal::ArraySubtype<Element>(),
                                           reinterpret_cast<const uint8_t*>(held.data()), held.size());
            }
        },
        value.Value());
}

std::vector<uint8_t> AuxTagCodec::Encode(const AuxTagValue& value, AuxTagModifier extra)
{
    std::vector<uint8_t> bytes;
    EncodeInto(value, extra, bytes);
    return bytes;
}

char AuxTagCodec::TypeLetter(const AuxTagValue& value, AuxTagModifier extra)
{
    // An ASCII letter needs an integer in 33..126; 65 passes and yields type letter 'A', and the
    // value byte 65 is written separately by EncodeInto.
    if (WantsAscii(value, extra)) {
        int64_t integer = 0;
        if (!value.IntegerValue(integer))
            FailFormat("tag-type not convertible to ASCII, tag-type: " + std::to_string(value.Index()));
        if (integer < 33 || integer > 126)
            FailFormat("invalid integer value for ASCII char, value: " + std::to_string(integer));
        return 'A';
    }
    // The letter follows the variant index; every index not listed is taken as an array and gets
    // 'B'.
    switch (value.Index()) {
        case 1: return 'c';
        case 2: return 'C';
        case 3: return 's';
        case 4: return 'S';
        case 5: return 'i';
        case 6: return 'I';
        case 7: return 'f';
        case AuxTagValue::STRING_INDEX:
            // Text is 'H' when either modifier asks for hex, otherwise 'Z'.
            return (value.Modifier() == AuxTagModifier::HEX_STRING || extra == AuxTagModifier::HEX_STRING) ? 'H' : 'Z';
        case AuxTagValue::EMPTY_INDEX: FailFormat("unsupported tag-type encountered: 0");
        default: return 'B';
    }
}

AuxTagValue AuxTagCodec::DecodeValue(std::span<const uint8_t> block, std::size_t typeOffset)
{
    // The type letter needs two name bytes before it and must lie inside the block. The whole
    // field is then measured from its start at typeOffset - 2, so a malformed field throws before
    // anything is read.
    if (typeOffset < 2 || typeOffset >= block.size()) FailFormat("tag value offset lies outside the aux block");
    const std::size_t end = internal::NextFieldOffset(block, typeOffset - 2, BamErrors::BamTagFormat);
    return DecodeChecked(block, typeOffset, end);
}

AuxTagMap AuxTagCodec::Decode(std::span<const uint8_t> block)
{
    AuxTagMap tags;
    internal::ForEachField(block, BamErrors::BamTagFormat, [&](uint16_t code, std::size_t start, std::size_t end) {
        // insert_or_assign lets a name met twice keep its later value; start + 2 skips the two
        // name bytes to reach the type letter.
        tags.insert_or_assign(internal::TagName(code), DecodeChecked(block, start + 2, end));
        return true;
    });
    return tags;
}

std::vector<uint8_t> AuxTagCodec::EncodeBlock(const AuxTagMap& tags)
{
    std::vector<uint8_t> block;
    // Fields come out in map order, which is byte-wise name order, not the order in which the tags
    // were decoded.
    for (const auto& [name, value] : tags) AppendField(name, value, block);
    return block;
}

void AuxTagCodec::AppendField(std::string_view name, const AuxTagValue& value, std::vector<uint8_t>& block)
{
    // The name is checked before the value, so a bad name throws even when the value is empty and
    // would have been skipped.
    if (name.size() != 2) FailFormat("tag name (" + std::string{name} + ") must have 2 characters only");
    if (value.IsEmpty()) return;
    block.insert(block.end(), name.begin(), name.end());
    // A value marked ASCII is written directly as 'A' plus the byte from ToAscii, so ToAscii's
    // range check applies here instead of TypeLetter's.
    if (value.Modifier() == AuxTagModifier::ASCII_CHAR) {
        const char character = value.ToAscii();
        block.push_back('A');
        block.push_back(static_cast<uint8_t>(character));
    } else {
        // extra is NONE here, so only the value's own modifier can make the letter 'H'.
        block.push_back(static_cast<uint8_t>(TypeLetter(value, AuxTagModifier::NONE)));
        EncodeInto(value, AuxTagModifier::NONE, block);
    }
}

template <typename T>
std::vector<T> AuxTagCodec::ReadArray(std::span<const uint8_t> block, std::size_t& offset)
{
    // The first test keeps block.size() - offset from wrapping.
    if (offset > block.size() || block.size() - offset < sizeof(int32_t))
        FailFormat("array count runs past the end of the aux block");
    const auto count = ReadScalar<int32_t>(block, offset);
    if (count < 0) FailFormat("negative array count: " + std::to_string(count));
    // Example: a count of 3 with uint16_t elements needs 6 bytes after the 4-byte count, so offset
    // moves forward by 10.
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(T);
    const std::size_t first = offset + sizeof(int32_t);
    if (bytes > block.size() - first)
        FailFormat("array count runs past the end of the aux block: " + std::to_string(count));
    std::vector<T> elements(static_cast<std::size_t>(count));
    // memcpy is skipped for an empty array, whose data() may be null.
    if (bytes > 0) std::memcpy(elements.data(), block.data() + first, bytes);
    offset = first + bytes;
    return elements;
}

// The template is defined only in this file, so these seven instantiations, one per array subtype,
// are what other files link against.
template std::vector<int8_t> AuxTagCodec::ReadArray<int8_t>(std::span<const uint8_t>, std::size_t&);
template std::vector<uint8_t> AuxTagCodec::ReadArray<uint8_t>(std::span<const uint8_t>, std::size_t&);
template std::vector<int16_t> AuxTagCodec::ReadArray<int16_t>(std::span<const uint8_t>, std::size_t&);
template std::vector<uint16_t> AuxTagCodec::ReadArray<uint16_t>(std::span<const uint8_t>, std::size_t&);
template std::vector<int32_t> AuxTagCodec::ReadArray<int32_t>(std::span<const uint8_t>, std::size_t&);
template std::vector<uint32_t> AuxTagCodec::ReadArray<uint32_t>(std::span<const uint8_t>, std::size_t&);
template std::vector<float> AuxTagCodec::ReadArray<float>(std::span<const uint8_t>, std::size_t&);

}  // namespace Veskor::BAM
