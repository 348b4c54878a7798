#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Veskor::Deconcat {

// A closed interval [start, stop] carrying a value.
struct ClosedInterval
{
    int32_t start = 0;
    int32_t stop = 0;
    int32_t value = 0;
};

// Static centre-split interval tree: built once, then only queried. Nodes own their children.
class IntervalTree
{
public:
    // Builds the tree; leaves hold up to 63 intervals or stop at the depth limit. With both
    // extents 0 the intervals are sorted by start first.
    IntervalTree(std::vector<ClosedInterval> intervals, int32_t depth, int32_t leftExtent, int32_t rightExtent);

    // Calls visit once for each stored interval overlapping [queryStart, queryStop], in tree order.
    void VisitOverlapping(int32_t queryStart, int32_t queryStop,
                          const std::function<void(const ClosedInterval&)>& visit) const;

private:
    std::vector<ClosedInterval> intervals_;
    std::unique_ptr<IntervalTree> left_;
    std::unique_ptr<IntervalTree> right_;
    int32_t centre_ = 0;
};

}  // namespace Veskor::Deconcat
