/*
 * Text helpers for splitting, parsing a double, replacing a file extension, counting with a plural
 * and escaping text for messages. EscapedText walks its input one character at a time.
 * ControlLength and PlainLength, both built on Utf8Length, decide whether the bytes at the front
 * are written as \xHH or copied as they are, while tab, newline, return and backslash get their
 * own escapes.
 */
#include "core/utility/StringUtils.h"

#include <cstdlib>
#include <stdexcept>

#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::Utility {

// Empty fields between delimiters are kept, but a trailing delimiter adds none, and empty text
// gives no fields: "a,,b," gives "a", "", "b".
std::vector<std::string> Split(std::string_view text, char delimiter)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(delimiter, start);
        if (end == std::string_view::npos) {
            fields.emplace_back(text.substr(start));
            break;
        }
        fields.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

double StringToDouble(const std::string& text)
{
    if (text.empty()) {
        throw std::runtime_error{ErrorText{CoreErrors::StringUtility, "cannot convert empty string to number."}};
    }
    char* end = nullptr;
    // Only text where strtod reads no number at all is refused; anything after the number, as in
    // "2.5kb", is not looked at.
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) {
        throw std::runtime_error{
            ErrorText{CoreErrors::StringUtility, "cannot convert string '" + EscapedText(text) + "' to number"}};
    }
    return value;
}

std::string ReplaceExtension(const std::string& name, const std::string& suffix)
{
    const std::size_t slash = name.rfind('/');
    const std::size_t componentStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string component = name.substr(componentStart);
    const std::size_t dot = component.rfind('.');
    // Only the last component is searched, so "a.d/file" with "bam" gives "a.d/file.bam", and a
    // leading dot is not an extension: ".bashrc" gives ".bashrc.bam", while "dir/reads.sam" gives
    // "dir/reads.bam".
    if (component == "." || component == ".." || dot == std::string::npos || dot == 0) return name + "." + suffix;
    return name.substr(0, componentStart + dot) + "." + suffix;
}

// Counted(1, "file", "") gives "1 file", Counted(3, "file", "") gives "3 files", and Counted(0,
// "child", "children") gives "0 children".
std::string Counted(long long count, std::string_view singular, std::string_view plural)
{
    std::string text = std::to_string(count) + " ";
    if (count == 1) return text.append(singular);
    if (plural.empty()) return text.append(singular).append("s");
    return text.append(plural);
}

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool IsContinuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// The length of the valid UTF-8 sequence of a character beyond ASCII at the start of `text`
// (no overlong form, surrogate or value above U+10FFFF); 0 when there is none.
std::size_t Utf8Length(std::string_view text)
{
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // The second byte's range narrows per lead: E0 needs A0-BF and F0 needs 90-BF to refuse
    // overlong forms, ED stops at 9F to refuse surrogates, and F4 stops at 8F to stay at or below
    // U+10FFFF. Leads C0, C1 and F5-FF never start a sequence.
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    // The size is checked before any byte past the first is read.
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!IsContinuation(byte(i))) return 0;
    }
    return length;
}

// How many bytes at the start of `text` are written as \xHH each: a control character (a C1
// control as its two UTF-8 bytes, or a byte 0x80-0x9F outside valid UTF-8); 0 for none.
std::size_t ControlLength(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text.front());
    if (IsControl(lead)) return 1;
    if (lead < 0x80) return 0;
    const std::size_t length = Utf8Length(text);
    // C1 controls U+0080-U+009F are encoded as C2 80 to C2 9F, so both bytes are escaped.
    if (length == 2 && lead == 0xc2 && static_cast<unsigned char>(text[1]) <= 0x9f) return 2;
    // An invalid byte from A0 upward is not escaped; PlainLength then copies it as one byte.
    return length == 0 && lead <= 0x9f ? 1 : 0;
}

// The bytes of the character at the start of `text` that are copied as they are.
std::size_t PlainLength(std::string_view text)
{
    const std::size_t length = static_cast<unsigned char>(text.front()) < 0x80 ? 1 : Utf8Length(text);
    return length == 0 ? 1 : length;
}

}  // namespace

std::string EscapedText(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::string_view rest = text.substr(i);
        const char c = rest.front();
        if (c == '\\') {
            // A backslash before anything read as an escape is doubled so that it reads back.
            const std::string_view next = rest.substr(1);
            // Example: a backslash followed by the letter t becomes two backslashes and a t, while
            // a backslash followed by q is copied as it is.
            const bool readAsEscape =
                !next.empty() && (next.front() == 't' || next.front() == 'n' || next.front() == 'r' ||
                                  next.front() == 'x' || next.front() == '\\' || ControlLength(next) > 0);
            escaped += readAsEscape ? "\\\\" : "\\";
            ++i;
        } else if (c == '\t' || c == '\n' || c == '\r') {
            escaped += c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r";
            ++i;
        } else if (const std::size_t control = ControlLength(rest); control > 0) {
            for (std::size_t k = 0; k < control; ++k) {
                const auto code = static_cast<unsigned char>(rest[k]);
                escaped += "\\x";
                // High nibble first, so the byte 0x1b is written "\x1b".
                escaped += kHex[code >> 4];
                escaped += kHex[code & 0xf];
            }
            i += control;
        } else {
            const std::size_t plain = PlainLength(rest);
            escaped += rest.substr(0, plain);
            i += plain;
        }
    }
    return escaped;
}

}  // namespace Veskor::Utility
