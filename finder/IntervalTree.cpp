/*
 * Builds a centred interval tree over closed intervals. Each node keeps the intervals straddling
 * the midpoint of its span and hands those lying wholly left or right to child trees. Splitting
 * stops below 64 intervals or when the depth runs out. VisitOverlapping walks the tree and calls
 * `visit` on every stored interval that overlaps the query, both ends inclusive.
 */
#include "finder/IntervalTree.h"

#include <algorithm>

namespace Veskor::Deconcat {

IntervalTree::IntervalTree(std::vector<ClosedInterval> intervals, int32_t depth, int32_t leftExtent,
                           int32_t rightExtent)
{
    constexpr size_t kLeafSize = 64;
    // The depth counts this level, so a depth of 1 makes this node a leaf.
    --depth;
    if (intervals.empty()) return;

    int32_t minStart = intervals.front().start;
    int32_t maxStop = intervals.front().stop;
    for (const auto& i : intervals) {
        minStart = std::min(minStart, i.start);
        maxStop = std::max(maxStop, i.stop);
    }
    // The 64-bit sum keeps two large ends from overflowing before halving.
    centre_ = static_cast<int32_t>((int64_t{minStart} + maxStop) / 2);

    const auto byStart = [](const ClosedInterval& a, const ClosedInterval& b) { return a.start < b.start; };
    // Only the top call, with both extents zero, sorts here. The partition below keeps that order,
    // so inner nodes' lists stay sorted by start.
    if (leftExtent == 0 && rightExtent == 0) std::sort(intervals.begin(), intervals.end(), byStart);

    if (depth == 0 || intervals.size() < kLeafSize) {
        std::sort(intervals.begin(), intervals.end(), byStart);
        intervals_ = std::move(intervals);
        return;
    }

    std::vector<ClosedInterval> lefts;
    std::vector<ClosedInterval> rights;
    for (const auto& i : intervals) {
        // An interval that touches centre_ stays in this node.
        if (i.stop < centre_)
            lefts.push_back(i);
        else if (i.start > centre_)
            rights.push_back(i);
        else
            intervals_.push_back(i);
    }
    const bool unbounded = leftExtent == 0 && rightExtent == 0;
    if (!lefts.empty())
        left_ = std::make_unique<IntervalTree>(std::move(lefts), depth, unbounded ? minStart : leftExtent, centre_);
    if (!rights.empty())
        right_ = std::make_unique<IntervalTree>(std::move(rights), depth, centre_, unbounded ? maxStop : rightExtent);
}

void IntervalTree::VisitOverlapping(int32_t queryStart, int32_t queryStop,
                                    const std::function<void(const ClosedInterval&)>& visit) const
{
    // The list is sorted by start, so a query ending before the first start overlaps none of it.
    if (!intervals_.empty() && queryStop >= intervals_.front().start) {
        for (const auto& i : intervals_)
            if (i.stop >= queryStart && i.start <= queryStop) visit(i);
    }
    // The left child holds only intervals that stop before centre_.
    if (left_ && queryStart <= centre_) left_->VisitOverlapping(queryStart, queryStop, visit);
    if (right_ && queryStop >= centre_) right_->VisitOverlapping(queryStart, queryStop, visit);
}

}  // namespace Veskor::Deconcat
