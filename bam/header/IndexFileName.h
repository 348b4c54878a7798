#pragma once

#include <string>
#include <string_view>

namespace Veskor::BAM {

// What a BAM file's name is followed by in the name of its index.
inline constexpr std::string_view kIndexSuffix = ".vki";

// The name of the index of the BAM file `bamName`: the ".vki" beside it.
inline std::string IndexFileName(std::string_view bamName)
{
    std::string name;
    name.reserve(bamName.size() + kIndexSuffix.size());
    name.append(bamName).append(kIndexSuffix);
    return name;
}

}  // namespace Veskor::BAM
