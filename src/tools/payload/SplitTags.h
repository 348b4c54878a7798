#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace Veskor::Deconcat {

// Split's own tags: segment number, left and right adapter, flank payload. Split sets them afresh
// on what it writes, so it drops any an input read carries; undo removes them from what it stitches.
inline constexpr std::array<std::string_view, 4> kSplitTags{"di", "dl", "dr", "ds"};

constexpr bool IsSplitTag(std::string_view name) noexcept
{
    return std::find(kSplitTags.begin(), kSplitTags.end(), name) != kSplitTags.end();
}

}  // namespace Veskor::Deconcat
