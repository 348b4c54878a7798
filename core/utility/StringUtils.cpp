#include "core/utility/StringUtils.h"

#include <cstdlib>
#include <stdexcept>

#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::Utility {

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
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) {
        throw std::runtime_error{
            ErrorText{CoreErrors::StringUtility, "cannot convert string '" + text + "' to number"}};
    }
    return value;
}

std::string ReplaceExtension(const std::string& name, const std::string& suffix)
{
    const std::size_t slash = name.rfind('/');
    const std::size_t componentStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string component = name.substr(componentStart);
    const std::size_t dot = component.rfind('.');
    if (component == "." || component == ".." || dot == std::string::npos || dot == 0) return name + "." + suffix;
    return name.substr(0, componentStart + dot) + "." + suffix;
}

namespace {

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// Whether a backslash before `c` would be read as the start of an escape.
bool ReadAsEscape(char c) { return c == 't' || c == 'n' || c == 'r' || c == 'x' || c == '\\' || IsControl(c); }

}  // namespace

std::string EscapedText(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            escaped += i + 1 < text.size() && ReadAsEscape(text[i + 1]) ? "\\\\" : "\\";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (IsControl(c)) {
            const auto code = static_cast<unsigned char>(c);
            escaped += "\\x";
            escaped += kHex[code >> 4];
            escaped += kHex[code & 0xf];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace Veskor::Utility
