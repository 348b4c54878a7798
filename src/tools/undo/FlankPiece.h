#pragma once

#include "bam/record/BamRecord.h"
#include "src/tools/payload/SegmentFlanksCodec.h"

namespace Veskor::Deconcat {

// The record of one flank piece of a segment read's payload: the segment read's per-read tags with
// the piece's query range ("qs", "qe"), bases ("seq"), qualities ("qual") and per-read-base tags.
// A member the piece lacks is empty: missing "seq" and "qual" give no bases and no qualities, and
// every per-read-base tag of the segment read that the piece does not carry becomes empty (which
// the stitching then refuses for a piece with bases). Array members take the element type of the
// segment read's tag, integers keeping their low-order bits. Per-pulse tags, which no payload
// carries, are left out. The segment read is unchanged.
// Throws std::runtime_error naming the segment read for a piece without "qs" or "qe" and for a tag
// member of another kind (text or array) than the segment read's tag, and
// Utility::AlarmException "Unknown type in tags" for a tag member whose tag the segment read lacks
// or holds as anything but a text or an integer array.
BAM::BamRecord FlankPieceToBamRecord(const FlankPieceFields& piece, const BAM::BamRecord& segmentRead);

}  // namespace Veskor::Deconcat
