/*
 * Builds and splits the tab-separated TAG:VALUE fields of SAM header lines. MakeSamTag,
 * AppendSamTagIfSet and AppendCustomTags all go through AppendSamTag, so every field they write
 * has the same TAB, tag, colon, value layout. FromText does the reverse for one field already
 * split off its line.
 */
#include "bam/header/SamTag.h"

#include <stdexcept>

#include "bam/header/BamErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM {

std::string MakeSamTag(std::string_view tag, std::string_view value)
{
    std::string field;
    AppendSamTag(field, tag, value);
    return field;
}

void AppendSamTag(std::string& line, std::string_view tag, std::string_view value)
{
    // The two extra characters are the tab and the colon, so the line grows at most once per
    // field.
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

SamField SamField::FromText(const std::string& field, std::string_view lineType)
{
    if (field.size() < 3) {
        throw std::out_of_range{Utility::ErrorText{BamErrors::BamHeader, "malformed " + std::string{lineType} +
                                                                             " field '" + Utility::EscapedText(field) +
                                                                             "' (expected TAG:VALUE)"}};
    }
    // The third character is taken as the separator whatever it is. "SN:chr1" gives tag "SN" and
    // value "chr1", and "SN:" gives an empty value.
    return SamField{field.substr(0, 2), field.substr(3)};
}

}  // namespace Veskor::BAM
