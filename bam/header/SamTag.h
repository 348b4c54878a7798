#pragma once

#include <string>
#include <string_view>

#include "bam/header/CustomTags.h"

namespace Veskor::BAM {

// Header line types and @HD tags, shared by the header parser and writer.
namespace SamTokens {
inline constexpr std::string_view HeaderLine = "@HD";
inline constexpr std::string_view SequenceLine = "@SQ";
inline constexpr std::string_view ReadGroupLine = "@RG";
inline constexpr std::string_view ProgramLine = "@PG";
inline constexpr std::string_view CommentLine = "@CO";

inline constexpr std::string_view SamVersionTag = "VN";
inline constexpr std::string_view SortOrderTag = "SO";
inline constexpr std::string_view VkVersionTag = "vk";
}  // namespace SamTokens

// One SAM header field: TAB, tag, ":" and value; never omitted, even for an empty value.
std::string MakeSamTag(std::string_view tag, std::string_view value);

// Appends one SAM header field (as MakeSamTag) to a line being built.
void AppendSamTag(std::string& line, std::string_view tag, std::string_view value);

// Appends the field only when its value is not empty.
void AppendSamTagIfSet(std::string& line, std::string_view tag, std::string_view value);

// Appends every custom tag in tag order, also those with an empty value.
void AppendCustomTags(std::string& line, const CustomTags& tags);

// One field of a header line cut into its two-letter tag and the value after the separator.
// Throws std::out_of_range for a field shorter than three characters.
struct SamField
{
    std::string tag;
    std::string value;

    static SamField FromText(const std::string& field, std::string_view lineType);
};

}  // namespace Veskor::BAM
