#pragma once

#include <string_view>
#include <vector>

#include "finder/AdapterLocation.h"
#include "finder/Segment.h"
#include "finder/SplitStatistics.h"

namespace Veskor::Deconcat {

// Cuts `bases` at the adapter locations into pieces in read order: a leading piece, then
// adapter pieces and the inserts between them, then a trailing piece; "PASSED" inserts get
// copies of the pieces up to their passed neighbours as flanks. Reads only the adapter
// count of `statistics`. Two overlapping locations give an empty "FAILED" piece between
// them, so that the read is never split as if its bases were whole. An empty location list
// gives no pieces. Throws only for exhausted memory.
std::vector<Segment> BuildSegments(std::vector<AdapterLocation> locations, std::string_view bases,
                                   const SplitStatistics& statistics);

}  // namespace Veskor::Deconcat
