#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "finder/AdapterLocation.h"

namespace Veskor::Deconcat {

// One labelled piece of a read: "RANDOM"/"FAILED" at the ends, "PASSED"/"FAILED" inserts,
// and adapter occurrences labelled with their index. A value; flanks are owned copies.
class Segment
{
public:
    std::string label;
    std::string bases;
    ReadInterval interval = RightOpen(0, 0);
    bool passed = false;
    int32_t leftAdapterIndex = -1;
    int32_t rightAdapterIndex = -1;
    ReadInterval leftAdapterInterval = RightOpen(0, 0);
    ReadInterval rightAdapterInterval = RightOpen(0, 0);
    std::vector<Segment> leftFlanks;
    std::vector<Segment> rightFlanks;

    // A piece without adapters beside it. Throws std::runtime_error when the interval ends
    // before it starts.
    Segment(std::string label, std::string bases, ReadInterval interval, bool passed);

    // An insert with the adapters on its two sides. Throws as above.
    Segment(std::string label, std::string bases, ReadInterval interval, bool passed, int32_t leftAdapterIndex,
            ReadInterval leftAdapterInterval, int32_t rightAdapterIndex, ReadInterval rightAdapterInterval);

    // Throws std::runtime_error "Failed to add segment information for interval [s, e)" when e < s.
    void CheckInterval() const;
};

}  // namespace Veskor::Deconcat
