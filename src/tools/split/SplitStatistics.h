#pragma once

#include <cstdint>
#include <map>
#include <utility>

namespace Veskor::Deconcat {

// Counters of one statistics slot of a split run. The segment builder reads numAdapters only.
struct SplitStatistics
{
    int32_t numReads = 0;
    int32_t numSegments = 0;
    // Ligations are the inserts that passed: each counts once here and once in ligationCounts,
    // under (smaller, larger) of its two adapter indices.
    int32_t numLigations = 0;
    int32_t numAdapters = 0;
    int32_t numFullArrays = 0;
    int64_t segmentLengthSum = 0;
    int64_t segmentLengthCount = 0;
    int64_t arraySizeSum = 0;
    int64_t arraySizeCount = 0;
    std::map<std::pair<int32_t, int32_t>, int32_t> ligationCounts;
};

}  // namespace Veskor::Deconcat
