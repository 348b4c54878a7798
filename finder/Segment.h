#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "finder/AdapterLocation.h"

namespace Veskor::Deconcat {

// What a piece of a read is: a leading or trailing piece ("RANDOM" next to the first or last
// adapter of the list, "FAILED" next to any other), an insert ("PASSED" or "FAILED"), or an
// adapter occurrence, whose label text is its adapter index.
enum class SegmentLabel : uint8_t
{
    RANDOM,
    FAILED,
    PASSED,
    ADAPTER,
};

// Positions [begin, end) in the list of pieces of one read.
struct PieceRange
{
    uint32_t begin = 0;
    uint32_t end = 0;

    friend bool operator==(const PieceRange&, const PieceRange&) = default;
};

// One labelled piece of a read: an interval of read positions, not its bases (split cuts each
// piece from the record itself). A passed insert's flanks are the pieces between it and its
// passed neighbours, named by their positions in the same list.
class Segment
{
public:
    SegmentLabel label = SegmentLabel::FAILED;
    ReadInterval interval = RightOpen(0, 0);
    // The adapter index of an adapter piece; -1 for every other piece.
    int32_t adapterIndex = -1;
    // An insert's neighbouring adapters; -1 and [0, 0) for every other piece.
    int32_t leftAdapterIndex = -1;
    int32_t rightAdapterIndex = -1;
    ReadInterval leftAdapterInterval = RightOpen(0, 0);
    ReadInterval rightAdapterInterval = RightOpen(0, 0);
    // Empty but for passed inserts.
    PieceRange leftFlanks;
    PieceRange rightFlanks;

    // A piece without adapters beside it. Throws std::runtime_error when the interval ends
    // before it starts.
    Segment(SegmentLabel label, ReadInterval interval);

    // An insert with the adapters on its two sides. Throws as above.
    Segment(SegmentLabel label, ReadInterval interval, int32_t leftAdapterIndex, ReadInterval leftAdapterInterval,
            int32_t rightAdapterIndex, ReadInterval rightAdapterInterval);

    // The piece of one adapter occurrence. Throws as above.
    static Segment AdapterPiece(int32_t adapterIndex, ReadInterval interval);

    bool Passed() const noexcept { return label == SegmentLabel::PASSED; }

    // Throws std::runtime_error "Failed to add segment information for interval [s, e)" when e < s.
    void CheckInterval() const;
};

// Room for the decimal text of any adapter index.
using LabelDigits = std::array<char, 12>;

// The label as text: "RANDOM", "FAILED", "PASSED", or an adapter piece's index in decimal (written
// into `digits`, so the view lives as long as they do). Allocates nothing.
std::string_view LabelText(const Segment& segment, LabelDigits& digits);
std::string LabelText(const Segment& segment);

// The pieces `range` names in `pieces`.
inline std::span<const Segment> PiecesIn(const std::vector<Segment>& pieces, PieceRange range)
{
    return std::span<const Segment>{pieces}.subspan(range.begin, range.end - range.begin);
}

}  // namespace Veskor::Deconcat
