/*
 * Places pseudo-adapter locations on a fixed grid, whatever the read's bases.
 */
#include "finder/ChunkDeconcatAlgorithm.h"

namespace Veskor::Deconcat {

std::vector<AdapterLocation> ChunkDeconcatAlgorithm::FindAdapters(std::string_view bases,
                                                                  const std::vector<Adapter>&) const
{
    constexpr int64_t kSpacing = 1000;
    constexpr int64_t kWidth = 10;
    const auto n = static_cast<int64_t>(bases.size());
    std::vector<AdapterLocation> locations;
    // Example: for 2500 bases, s is 1000 and 2000 (2010 < 2500), giving indices 0 and 1. A read of
    // 1010 bases or fewer gets no location.
    for (int64_t s = kSpacing; s + kWidth < n; s += kSpacing) {
        const auto index = static_cast<int32_t>(locations.size());
        locations.push_back({index, RightOpen(static_cast<int32_t>(s), static_cast<int32_t>(s + kWidth))});
    }
    return locations;
}

}  // namespace Veskor::Deconcat
