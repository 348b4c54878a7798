/*
 * Builds the labelled pieces a read is split into and turns their labels into text. Both
 * constructors run CheckInterval after the member initialisers, so a reversed interval throws
 * before the object exists. AdapterPiece goes through the two-argument constructor and then sets
 * the index. The view overload of LabelText writes adapter indices into the caller's buffer, and
 * the string overload copies that view before its local buffer dies.
 */
#include "finder/Segment.h"

#include <charconv>
#include <stdexcept>

namespace Veskor::Deconcat {

Segment::Segment(SegmentLabel segmentLabel, ReadInterval segmentInterval)
    : label(segmentLabel)
    , interval(segmentInterval)
{
    CheckInterval();
}

Segment::Segment(SegmentLabel segmentLabel, ReadInterval segmentInterval, int32_t leftIndex, ReadInterval leftInterval,
                 int32_t rightIndex, ReadInterval rightInterval)
    : label(segmentLabel)
    , interval(segmentInterval)
    , leftAdapterIndex(leftIndex)
    , rightAdapterIndex(rightIndex)
    , leftAdapterInterval(leftInterval)
    , rightAdapterInterval(rightInterval)
{
    CheckInterval();
}

Segment Segment::AdapterPiece(int32_t index, ReadInterval pieceInterval)
{
    Segment piece{SegmentLabel::ADAPTER, pieceInterval};
    // Set after construction because neither constructor takes an adapter index; the neighbour
    // fields keep -1 and [0, 0).
    piece.adapterIndex = index;
    return piece;
}

void Segment::CheckInterval() const
{
    // An empty interval such as [5, 5) passes; only upper below lower, e.g. [7, 5), throws.
    if (interval.upper() < interval.lower())
        throw std::runtime_error("Failed to add segment information for interval [" + std::to_string(interval.lower()) +
                                 ", " + std::to_string(interval.upper()) + ")");
}

std::string_view LabelText(const Segment& segment, LabelDigits& digits)
{
    switch (segment.label) {
        case SegmentLabel::RANDOM: return "RANDOM";
        case SegmentLabel::FAILED: return "FAILED";
        case SegmentLabel::PASSED: return "PASSED";
        // Adapter pieces fall through so that their index is written as digits.
        case SegmentLabel::ADAPTER: break;
    }
    // Twelve chars hold the widest int32_t text, "-2147483648" at eleven, so the buffer cannot run
    // out here.
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), segment.adapterIndex);
    // The length is the count of digits written: index 7 gives "7" with length 1, and no
    // terminating zero is written.
    return {digits.data(), static_cast<std::size_t>(written.ptr - digits.data())};
}

std::string LabelText(const Segment& segment)
{
    LabelDigits digits;
    // Copies before `digits` leaves scope, because the view points into it.
    return std::string{LabelText(segment, digits)};
}

}  // namespace Veskor::Deconcat
