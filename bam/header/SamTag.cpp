#include "bam/header/SamTag.h"

#include <stdexcept>

#include "bam/header/BamErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::BAM {

std::string MakeSamTag(std::string_view tag, std::string_view value)
{
    std::string field;
    AppendSamTag(field, tag, value);
    return field;
}

void AppendSamTag(std::string& line, std::string_view tag, std::string_view value)
{
    line.reserve(line.size() + tag.size() + value.size() + 2);
    line += '\t';
    line += tag;
    line += ':';
    line += value;
}

void AppendSamTagIfSet(std::string& line, std::string_view tag, std::string_view value)
{
    if (!value.empty()) AppendSamTag(line, tag, value);
}

void AppendCustomTags(std::string& line, const CustomTags& tags)
{
    for (const auto& [tag, value] : tags) {
        AppendSamTag(line, tag, value);
    }
}

namespace {

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// Whether a backslash before `c` would be read as the start of an escape.
bool ReadAsEscape(char c) { return c == 't' || c == 'n' || c == 'r' || c == 'x' || c == '\\' || IsControl(c); }

}  // namespace

std::string EscapedHeaderValue(std::string_view text)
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

SamField SamField::FromText(const std::string& field, std::string_view lineType)
{
    if (field.size() < 3) {
        throw std::out_of_range{
            Utility::ErrorText{BamErrors::BamHeader,
                               "malformed " + std::string{lineType} + " field '" + field + "' (expected TAG:VALUE)"}};
    }
    return SamField{field.substr(0, 2), field.substr(3)};
}

}  // namespace Veskor::BAM
