#include "finder/Segment.h"

#include <stdexcept>
#include <utility>

namespace Veskor::Deconcat {

Segment::Segment(std::string segmentLabel, std::string segmentBases, ReadInterval segmentInterval, bool isPassed)
    : label(std::move(segmentLabel))
    , bases(std::move(segmentBases))
    , interval(segmentInterval)
    , passed(isPassed)
{
    CheckInterval();
}

Segment::Segment(std::string segmentLabel, std::string segmentBases, ReadInterval segmentInterval, bool isPassed,
                 int32_t leftIndex, ReadInterval leftInterval, int32_t rightIndex, ReadInterval rightInterval)
    : label(std::move(segmentLabel))
    , bases(std::move(segmentBases))
    , interval(segmentInterval)
    , passed(isPassed)
    , leftAdapterIndex(leftIndex)
    , rightAdapterIndex(rightIndex)
    , leftAdapterInterval(leftInterval)
    , rightAdapterInterval(rightInterval)
{
    CheckInterval();
}

void Segment::CheckInterval() const
{
    if (interval.upper() < interval.lower())
        throw std::runtime_error("Failed to add segment information for interval [" + std::to_string(interval.lower()) +
                                 ", " + std::to_string(interval.upper()) + ")");
}

}  // namespace Veskor::Deconcat
