/*
 * Validates strings before they are written to XML. IsXmlText decodes UTF-8 one code point at a
 * time and tests each against the XML 1.0 character ranges. IsQualifiedXmlName also requires a
 * byte-level NCName, or two NCNames split at the first colon.
 */
#include "bam/dataset/XmlText.h"

#include <cstdint>

namespace Veskor::BAM::internal {
namespace {

// Decodes one UTF-8 character at `pos`, advancing it; false for a malformed sequence.
bool NextCodePoint(std::string_view text, std::size_t& pos, uint32_t& codePoint)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    uint32_t minimum = 0;
    // ASCII takes a single byte, and its range checks are left to IsXmlChar.
    if (lead < 0x80) {
        codePoint = lead;
        ++pos;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        // The lead byte's own payload bits start the code point, and `minimum` is the smallest
        // value a sequence of this length may encode.
        length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    } else {
        // Continuation bytes and lead bytes 0xF8 and above cannot start a character.
        return false;
    }
    // A sequence cut off by the end of the text is malformed.
    if (pos + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) return false;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    pos += length;
    // The minimum test rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so it
    // fails. Values above 0x10FFFF and UTF-16 surrogates are rejected as well.
    return codePoint >= minimum && codePoint <= 0x10FFFF && !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
}

bool IsXmlChar(uint32_t c)
{
    // The open upper bound is safe because NextCodePoint never yields a value above 0x10FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           c >= 0x10000;
}

bool IsNameStart(char c)
{
    // Any byte of 0x80 or above passes as a name byte without decoding; the UTF-8 validity of the
    // name is checked separately by IsXmlText. ':' is not allowed, which makes this an NCName
    // test.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool IsNcName(std::string_view name)
{
    // Digits, '-' and '.' are allowed only after the first byte.
    if (name.empty() || !IsNameStart(name.front())) return false;
    for (const char c : name) {
        if (!IsNameChar(c)) return false;
    }
    return true;
}

}  // namespace

bool IsXmlText(std::string_view text)
{
    std::size_t pos = 0;
    uint32_t codePoint = 0;
    while (pos < text.size()) {
        if (!NextCodePoint(text, pos, codePoint) || !IsXmlChar(codePoint)) return false;
    }
    return true;
}

bool IsQualifiedXmlName(std::string_view name)
{
    // Runs first, so the non-ASCII bytes accepted by the name tests are known to be valid UTF-8.
    if (!IsXmlText(name)) return false;
    const auto colon = name.find(':');
    if (colon == std::string_view::npos) return IsNcName(name);
    // Splitting at the first colon leaves any second colon in the local part, where IsNameChar
    // rejects it, so "a:b:c" fails. ":a" and "a:" fail on their empty parts.
    return IsNcName(name.substr(0, colon)) && IsNcName(name.substr(colon + 1));
}

}  // namespace Veskor::BAM::internal
