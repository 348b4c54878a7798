/*
 * Keeps the adapter locations that sit next to a poly-A or poly-T stretch of a read. The read is
 * split into maximal runs of one byte. A and T runs of at least minLength bases go into two
 * interval trees, each run stored as its closed span. Each location then asks the A tree for a run
 * reaching its start from up to maxDistance bases before it, and the T tree for a run from its end
 * to up to maxDistance bases after it.
 */
#include "finder/PolyADetection.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "finder/IntervalTree.h"

namespace Veskor::Deconcat {
namespace {

bool AnyOverlap(const IntervalTree& tree, int32_t start, int32_t stop)
{
    bool found = false;
    tree.VisitOverlapping(start, stop, [&](const ClosedInterval&) { found = true; });
    return found;
}

}  // namespace

std::vector<AdapterLocation> FilterByPolyA(const std::vector<AdapterLocation>& locations, std::string_view bases,
                                           int32_t largestAdapterIndex, int32_t maxDistance, int32_t minLength)
{
    constexpr int32_t kDepth = 16;
    std::vector<ClosedInterval> aRuns;
    std::vector<ClosedInterval> tRuns;
    const auto n = static_cast<int32_t>(bases.size());
    int32_t runNumber = 0;
    for (int32_t start = 0; start < n; ++runNumber) {
        int32_t end = start + 1;
        while (end < n && bases[static_cast<size_t>(end)] == bases[static_cast<size_t>(start)]) ++end;
        const char base = bases[static_cast<size_t>(start)];
        if (end - start >= minLength) {
            // For "GAAAAT" with minLength 3, the run starts at 1, ends at 5 and is stored as [1,
            // 4].
            if (base == 'A' || base == 'a') aRuns.push_back({start, end - 1, runNumber});
            if (base == 'T' || base == 't') tRuns.push_back({start, end - 1, runNumber});
        }
        start = end;
    }
    const IntervalTree aTree(std::move(aRuns), kDepth, 0, 0);
    const IntervalTree tTree(std::move(tRuns), kDepth, 0, 0);

    std::vector<AdapterLocation> passing;
    for (const auto& location : locations) {
        const int32_t start = location.interval.lower();
        const int32_t end = location.interval.upper();
        // A negative distance asks a run to reach that far into the adapter: past the largest
        // position when the distance is as negative as it gets, which no run reaches.
        const auto aFrom = static_cast<int32_t>(
            std::clamp<int64_t>(int64_t{start} - maxDistance, 0, std::numeric_limits<int32_t>::max()));
        const auto tTo = static_cast<int32_t>(std::min<int64_t>(int64_t{end} + maxDistance, n));
        // Adapter 0 and the largest index pass without a run; with maxDistance 2 a location
        // starting at 6 queries [4, 6], which meets [1, 4].
        const bool keep = location.adapterIndex == 0 || location.adapterIndex == largestAdapterIndex ||
                          AnyOverlap(aTree, aFrom, start) || AnyOverlap(tTree, end, tTo);
        if (keep) passing.push_back(location);
    }
    return passing;
}

}  // namespace Veskor::Deconcat
