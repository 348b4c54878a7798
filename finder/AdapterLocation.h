#pragma once

#include <cstdint>

#include <boost/icl/discrete_interval.hpp>

namespace Veskor::Deconcat {

// Read positions of one piece; finders and the segment builder make right-open intervals.
using ReadInterval = boost::icl::discrete_interval<int32_t>;

// One adapter occurrence: the adapter's index (-1 for "no adapter") and where it lies.
struct AdapterLocation
{
    int32_t adapterIndex = -1;
    ReadInterval interval = ReadInterval::right_open(0, 0);

    // Orders by interval alone (empty first, then first and last position).
    friend bool operator<(const AdapterLocation& a, const AdapterLocation& b) { return a.interval < b.interval; }
};

// The right-open interval [start, end).
inline ReadInterval RightOpen(int32_t start, int32_t end) { return ReadInterval::right_open(start, end); }

}  // namespace Veskor::Deconcat
