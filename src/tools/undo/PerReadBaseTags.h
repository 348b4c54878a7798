#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <tsl/robin_map.h>

#include "bam/record/BamRecord.h"

namespace Veskor::Deconcat {

// The per-read-base tags a flank payload may carry, each with whether StitchTags joins it over the
// pieces (true) or leaves it as the record stitching joined it (false).
const tsl::robin_map<std::string, bool>& PerReadBaseTagTable();

// Completes the tags of a record stitched from `sortedPieces` (query order, at least one): every
// per-read tag of the first piece is set with its value, the table's joined tags ("fi", "fp", "ri",
// "rp") are joined over all pieces, and the segment-read tags ("qs", "qe", "di", "dl", "dr", "ds")
// and per-pulse tags, which no flank payload carries, are dropped. The block is written once, with
// "RG" last. Throws as StitchPerReadBaseTag.
void StitchTags(BAM::BamRecord& stitched, const std::vector<BAM::BamRecord>& sortedPieces);

// Whether the record tag table lists the tag as holding one value per pulse.
bool IsPerPulseTag(std::string_view name);

// Joins one integer-array tag over the sorted pieces and sets it on the stitched record, with the
// element type of the first piece's array; "ri" and "rp", stored back to front, are joined in reverse
// piece order. Elements of another type are converted by integral conversion. Throws
// Utility::AlarmException "Unsupported per-read-base tag type in tags" naming the tag and the read
// when a piece lacks the tag or holds it as anything but an integer array.
void StitchPerReadBaseTag(BAM::BamRecord& stitched, const std::vector<BAM::BamRecord>& sortedPieces,
                          const std::string& tag);

}  // namespace Veskor::Deconcat
