#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace Veskor::Deconcat {

// Split's marks on the files it writes, which undo reads them by.

// The id of the program line in the headers of both BAM files of a split run.
inline constexpr std::string_view kSplitProgramId = "tarno-split";

// Split's own tags: segment number (-1 on a non-passing read), left and right adapter, flank
// payload. Split sets them afresh on what it writes, so it drops any an input read carries; undo
// removes them from what it stitches.
inline constexpr std::string_view kSegmentNumberTag = "di";
inline constexpr std::string_view kLeftAdapterTag = "dl";
inline constexpr std::string_view kRightAdapterTag = "dr";
inline constexpr std::string_view kFlankPayloadTag = "ds";
inline constexpr std::array<std::string_view, 4> kSplitTags{kSegmentNumberTag, kLeftAdapterTag, kRightAdapterTag,
                                                            kFlankPayloadTag};

constexpr bool IsSplitTag(std::string_view name) noexcept
{
    return std::find(kSplitTags.begin(), kSplitTags.end(), name) != kSplitTags.end();
}

}  // namespace Veskor::Deconcat
