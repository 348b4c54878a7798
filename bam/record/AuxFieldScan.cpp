/*
 * Measures and builds the raw bytes of BAM optional fields. NextFieldOffset reads a field's type
 * letter, works out where the field ends and checks that end against the block, throwing a
 * runtime_error under the caller's error head for anything malformed. The Append helpers write a
 * "B" array's subtype, int32 count and elements. ArrayElementWidth serves both the measuring and
 * the writing, so they agree on element sizes, while TagName and TypeLetterText turn codes into
 * text for names and messages.
 */
#include "bam/record/AuxFieldScan.h"

#include <cctype>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

#include "core/utility/StringUtils.h"

namespace Veskor::BAM::internal {
namespace {

// Every failure in this file goes through here, so each message is built by ErrorText from the
// caller's head plus the problem text.
[[noreturn]] void Fail(Utility::ErrorHead head, const std::string& problem)
{
    throw std::runtime_error{Utility::ErrorText{head, problem}};
}

// Callers reach this only after the three-byte check in NextFieldOffset, so both name bytes exist.
std::string FieldName(std::span<const uint8_t> block, std::size_t fieldStart)
{
    return Utility::EscapedText(TagName(TagCodeAt(block, fieldStart)));
}

}  // namespace

// The high byte is the first letter and the low byte the second, so a code built from 'N' and 'M'
// gives back "NM".
std::string TagName(uint16_t code) { return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}; }

std::string TypeLetterText(char type)
{
    const auto byte = static_cast<unsigned char>(type);
    // A byte that is not printable becomes "0x" and two lowercase hex digits; byte 200 gives
    // 200>>4 = 12 → 'c' and 200&15 = 8 → '8', so "0xc8".
    if (std::isprint(byte) != 0) return std::string(1, type);
    constexpr char kDigits[] = "0123456789abcdef";
    return std::string{"0x"} + kDigits[byte >> 4] + kDigits[byte & 0xF];
}

std::size_t ArrayElementWidth(char subtype) noexcept
{
    switch (subtype) {
        case 'c':
        case 'C': return 1;
        case 's':
        case 'S': return 2;
        case 'i':
        case 'I':
        case 'f': return 4;
        default: return 0;
    }
}

void AppendArrayValue(std::vector<uint8_t>& out, char subtype, const uint8_t* elements, std::size_t count)
{
    // The header comes first, then count * width bytes copied unchanged; for subtype 'S' and count
    // 3 that is 5 + 6 bytes.
    AppendArrayHeader(out, subtype, count);
    out.insert(out.end(), elements, elements + count * ArrayElementWidth(subtype));
}

void AppendArrayHeader(std::vector<uint8_t>& out, char subtype, std::size_t count)
{
    const auto n = static_cast<int32_t>(count);
    // Only the subtype byte is set here; the other four start at zero and the memcpy overwrites
    // them with the count in host byte order.
    uint8_t header[5] = {static_cast<uint8_t>(subtype)};
    std::memcpy(header + 1, &n, sizeof n);
    out.insert(out.end(), std::begin(header), std::end(header));
}

std::size_t NextFieldOffset(std::span<const uint8_t> block, std::size_t fieldStart, Utility::ErrorHead errorHead)
{
    const std::size_t size = block.size();
    // The test on fieldStart runs first so that size - fieldStart cannot wrap; the three bytes are
    // the two name letters and the type letter.
    if (fieldStart >= size || size - fieldStart < 3) Fail(errorHead, "truncated tag at the end of the aux block");

    const char type = static_cast<char>(block[fieldStart + 2]);
    const std::size_t valueStart = fieldStart + 3;
    const std::size_t left = size - valueStart;
    std::size_t width = 0;
    switch (type) {
        case 'A':
        case 'a':
        case 'c':
        case 'C': width = 1; break;
        case 's':
        case 'S': width = 2; break;
        case 'i':
        case 'I':
        case 'f': width = 4; break;
        case 'Z':
        case 'H': {
            const auto* begin = block.data() + valueStart;
            const auto* nul = static_cast<const uint8_t*>(std::memchr(begin, 0, left));
            if (nul == nullptr)
                Fail(errorHead, "tag '" + FieldName(block, fieldStart) + "' holds an unterminated text");
            // The offset lies just past the NUL, so the terminator belongs to this field.
            return static_cast<std::size_t>(nul - block.data()) + 1;
        }
        case 'B': {
            if (left < 5)
                Fail(errorHead, "tag '" + FieldName(block, fieldStart) + "' runs past the end of the aux block");
            const char subtype = static_cast<char>(block[valueStart]);
            const std::size_t elementWidth = ArrayElementWidth(subtype);
            if (elementWidth == 0)
                Fail(errorHead, "unsupported array-tag-type encountered: " + TypeLetterText(subtype));
            int32_t count = 0;
            std::memcpy(&count, block.data() + valueStart + 1, sizeof count);
            if (count < 0) {
                Fail(errorHead, "tag '" + FieldName(block, fieldStart) +
                                    "' holds a negative array count: " + std::to_string(count));
            }
            // Example: subtype 'S' with count 3 gives 6 bytes, and the field ends at valueStart +
            // 5 + 6; left - 5 cannot wrap because left is at least 5 here.
            const std::size_t bytes = static_cast<std::size_t>(count) * elementWidth;
            if (bytes > left - 5) {
                Fail(errorHead,
                     "tag '" + FieldName(block, fieldStart) +
                         "' holds an array count that runs past the end of the aux block: " + std::to_string(count));
            }
            return valueStart + 5 + bytes;
        }
        default: Fail(errorHead, "unsupported tag-type encountered: " + TypeLetterText(type));
    }
    // Only fixed-width types get here; 'Z', 'H', 'B' and unknown letters have already returned or
    // thrown.
    if (width > left) Fail(errorHead, "tag '" + FieldName(block, fieldStart) + "' runs past the end of the aux block");
    return valueStart + width;
}

}  // namespace Veskor::BAM::internal
