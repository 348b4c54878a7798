#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "finder/AdapterLocation.h"

namespace Veskor::Deconcat {

// The locations, in their order, that belong to adapter 0 or `largestAdapterIndex`, or have
// a run of at least `minLength` "A" (either case) ending at most `maxDistance` bases before
// them or a run of "T" starting at most `maxDistance` bases after them. A negative distance asks
// the run to reach that many bases into the adapter; a length of 0 or less counts every run.
std::vector<AdapterLocation> FilterByPolyA(const std::vector<AdapterLocation>& locations, std::string_view bases,
                                           int32_t largestAdapterIndex, int32_t maxDistance, int32_t minLength);

}  // namespace Veskor::Deconcat
