#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "src/tools/split/AdapterLocation.h"

namespace Veskor::Deconcat {

// One placement of a query in a read: its edit distance and the read interval it covers.
struct Placement
{
    int32_t distance = 0;
    ReadInterval interval;
};

// Appends every placement that edlib (infix mode, no distance bound) reports for `query`
// in `read`, in edlib's order, when the best distance is at most `maxDistance`; nothing
// otherwise, and nothing for an empty query or read. Throws only for exhausted memory.
void AddBestPlacements(std::string_view query, std::string_view read, int32_t maxDistance,
                       std::vector<Placement>& placements);

// AddBestPlacements for each query: element i holds the placements of queries[i]. The read
// is scanned once for all queries together.
std::vector<std::vector<Placement>> FindBestPlacements(const std::vector<std::string_view>& queries,
                                                       std::string_view read, int32_t maxDistance);

}  // namespace Veskor::Deconcat
