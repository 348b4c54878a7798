#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "finder/AdapterLocation.h"

namespace Veskor::Deconcat {

// One placement of a query in a read: its edit distance and the read interval it covers.
struct Placement
{
    int32_t distance = 0;
    ReadInterval interval;
};

// For each query, every placement that edlib (infix mode, no distance bound) reports for it
// over the whole read, in edlib's order, when the best distance is at most `maxDistance`;
// nothing otherwise, and nothing for an empty query or read. Element i belongs to queries[i].
// Only stretches of the read around exact copies of pieces of a query are searched: a
// placement with at most d edits holds one of d + 1 disjoint pieces of the query unchanged.
// Queries whose pieces would be too short to be selective, or that hold other bytes than
// A, C, G and T, are searched over the whole read. Throws only for exhausted memory.
std::vector<std::vector<Placement>> FindBestPlacements(const std::vector<std::string_view>& queries,
                                                       std::string_view read, int32_t maxDistance);

// The same placements from a search of every query over the whole read, all queries in one
// pass; what FindBestPlacements falls back to.
std::vector<std::vector<Placement>> FindBestPlacementsInWholeRead(const std::vector<std::string_view>& queries,
                                                                  std::string_view read, int32_t maxDistance);

// FindBestPlacements for one query, appended to `placements`.
void AddBestPlacements(std::string_view query, std::string_view read, int32_t maxDistance,
                       std::vector<Placement>& placements);

}  // namespace Veskor::Deconcat
