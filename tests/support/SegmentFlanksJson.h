#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "finder/Segment.h"

namespace Veskor::BAM {
class BamRecord;
class PieceCutter;
}  // namespace Veskor::BAM

namespace Veskor::TestSupport {

// The "ds" payload as the JSON tree it is the MessagePack encoding of, built with the JSON library
// from the records alone: the reference split's direct writer is held against.

// The object of one piece record: "seq", "qual" (Phred+33), "qs", "qe" and the carried tags, each
// only when present and not empty; no "label". Throws as the split helpers that read the tags.
nlohmann::json RecordToJsonSegment(const BAM::BamRecord& piece);

// One side: the objects of the pieces not labelled "FAILED", in order, each with its "label"; null
// when no piece is included. A piece [b, e) is cut as the query range [queryOffset + b, queryOffset + e).
nlohmann::json FlankSideJson(std::span<const Deconcat::Segment> pieces, BAM::PieceCutter& cutter, int32_t queryOffset);

// The payload object of one PASSED segment of `pieces` (the pieces of its read); `cutter` points at
// the segment's input read.
nlohmann::json SegmentFlanksJson(const std::vector<Deconcat::Segment>& pieces, const Deconcat::Segment& segment,
                                 BAM::PieceCutter& cutter, int32_t queryOffset);

}  // namespace Veskor::TestSupport
