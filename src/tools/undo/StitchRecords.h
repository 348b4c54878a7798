#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "bam/header/BamHeader.h"
#include "bam/record/BamRecord.h"

namespace Veskor::Deconcat {

// Sorts records ascending by query start, equal starts by query end.
void SortByQueryStartEnd(std::vector<BAM::BamRecord>& records);

// Rebuilds the read that the segment reads of one ZMW strand (at least one, any order, taken over)
// were cut from: the segment reads and the flank pieces of their "ds" payloads (the left pieces of
// the segment whose "di" is a 32-bit 0, the right pieces of every segment) joined in query order,
// per-read tags and name from the first piece, without the segment-read tags ("qs", "qe", "di",
// "dl", "dr", "ds") and without per-pulse tags, which no payload carries. The record keeps
// `header`, whose SEGMENT read groups the caller reverts before rebuilding the name and writing.
// Throws std::runtime_error naming the segment read for a missing or undecodable payload and for
// pieces whose query range does not match their bases, plus the flank-piece and tag-join errors
// (FlankPiece.h, PerReadBaseTags.h).
std::unique_ptr<BAM::BamRecord> StitchRecords(std::vector<BAM::BamRecord> segmentReads, const BAM::BamHeader& header);

// The strand key of a record name: the name up to its last "/", the whole name without one.
std::string_view StrandKey(std::string_view name);

}  // namespace Veskor::Deconcat
