#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "finder/Segment.h"
#include "src/tools/payload/SegmentFlanksCodec.h"

namespace Veskor::BAM {
class BamRecord;
class PieceCutter;
}  // namespace Veskor::BAM

namespace Veskor::Deconcat {

// Builds the "ds" payload of each segment read (SegmentFlanksCodec.h) from the pieces of its input
// read, and reads the tags a piece carries.

// The text of the named tag; empty when absent or when the name is not two characters long.
// Throws "[vkbam] BAM record ERROR: tag <name> of read ... is not text ..." for another type.
std::string StringTagValue(const BAM::BamRecord& record, std::string_view name);

// The elements of an integer array tag as signed 32-bit numbers (8- and 16-bit elements widened
// by their signedness, uint32 taken bit for bit); empty when absent or when the name is not two
// characters long. Any other kind of tag raises Utility::AlarmException "Unknown tag type <kind>".
std::vector<int32_t> IntegerArrayTagValues(const BAM::BamRecord& record, std::string_view name);

// Writes the "ds" payload of one segment while its read is cut: the left side before the segment
// read is cut and the right side after it, so the cutter goes through the read in order. Every
// piece not labelled "FAILED" is cut from the read (`cutter` points at it; a piece [b, e) of read
// positions is the query range [queryOffset + b, queryOffset + e)) and written with its bases,
// qualities, "qs", "qe" and carried tags. Throws StringTagValue's error for a text tag of another
// type, the conversion errors of a "qs"/"qe" that is no 32-bit integer, and the alarm of
// IntegerArrayTagValues.
class FlankPayloadWriter
{
public:
    void Left(std::span<const Segment> pieces, BAM::PieceCutter& cutter, int32_t queryOffset);
    void Right(std::span<const Segment> pieces, BAM::PieceCutter& cutter, int32_t queryOffset);
    // The payload; the writer starts over.
    std::vector<uint8_t> Take();

private:
    void Pieces(std::span<const Segment> pieces, BAM::PieceCutter& cutter, int32_t queryOffset);
    void Piece(const BAM::BamRecord& record, std::string_view label);

    std::vector<uint8_t> bytes_;
    // Reused from piece to piece; the fields view the texts.
    FlankPieceFields fields_;
    std::string bases_;
    std::string qualities_;
    std::string texts_[kFlankTextTagCount];
    LabelDigits labelDigits_{};
};

// The payload of one PASSED segment of `pieces` (the pieces of its read), written by
// FlankPayloadWriter.
std::vector<uint8_t> EncodeSegmentFlanks(const std::vector<Segment>& pieces, const Segment& segment,
                                         BAM::PieceCutter& cutter, int32_t queryOffset);

}  // namespace Veskor::Deconcat
