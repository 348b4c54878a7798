#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "bam/record/BamRecord.h"

namespace Veskor::Deconcat {

// What a piece of a read is to split: a left flank of the read's first segment, a segment read or
// a right flank of one.
enum class PieceRole : uint8_t
{
    LEFT_FLANK,
    SEGMENT,
    RIGHT_FLANK
};

// Where one piece lies in its read, and which segment ("di") it belongs to.
struct PiecePlace
{
    int32_t start;
    int32_t end;
    int32_t segment;
    PieceRole role;
};

// The segment number ("di") of a segment read, whatever integer type holds it. Throws
// std::runtime_error naming the read when the tag is absent or not an integer.
int32_t SegmentNumber(const BAM::BamRecord& segmentRead);

// The error of pieces that do not tile their read.
class UntiledRead : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Checks that the pieces tile one read as split cut it: from `readStart` (when known) on, each
// piece starting where the one before it ends, in the order left flanks, segment 0, its right
// flanks, segment 1, ... up to the last segment's right flanks, every segment number once. Sorts
// `places`. Throws UntiledRead naming `read` at the first problem.
void CheckTiling(std::vector<PiecePlace>& places, std::optional<int32_t> readStart, std::string_view read);

}  // namespace Veskor::Deconcat
