#pragma once

#include "bam/record/BamRecord.h"
#include "src/tools/payload/SegmentFlanksCodec.h"

namespace Veskor::Deconcat {

// The decoded "ds" payload of a segment read; its texts are views into the segment read, valid
// while it is not changed. Throws std::runtime_error naming the read when the tag is absent ("...
// supplemental tag (ds) was requested but is missing") or not a uint8 array, and as
// DecodeSegmentFlanks for bytes that are no payload.
SegmentFlanks ReadFlankPayload(const BAM::BamRecord& segmentRead);

}  // namespace Veskor::Deconcat
