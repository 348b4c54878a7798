#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "bam/header/BamHeader.h"
#include "bam/record/BamRecord.h"
#include "bam/record/RecordType.h"

namespace Veskor::Deconcat {

// Sorts records ascending by query start, equal starts by query end.
void SortByQueryStartEnd(std::vector<BAM::BamRecord>& records);

// The source read type of a record's SEGMENT read group; nothing when its read group is unknown or
// not a SEGMENT one.
std::optional<BAM::RecordType> SourceTypeOf(const BAM::BamRecord& record);

// Whether split cut reads of this source type at their own query positions (every type but CCS
// and TRANSCRIPT, whose reads it cut from 0 and which carry no query range).
bool CutAtQueryPositions(BAM::RecordType sourceType);

// The segment reads of one strand (taken over) divided into the reads they were cut from, each in
// query order: a read begins at each segment number ("di") 0, as a ZMW may hold several subreads.
// Throws std::runtime_error naming the read when two segment reads overlap (a segment stored
// twice, or two splits merged) and SegmentNumber's errors.
std::vector<std::vector<BAM::BamRecord>> ReadsOfStrand(std::vector<BAM::BamRecord> segmentReads);

// Rebuilds the read that the segment reads of one read (at least one, any order, taken over) were
// cut from: the segment reads and the flank pieces of their "ds" payloads (the left pieces of
// the segment whose "di" is 0, of any integer type, the right pieces of every segment) joined in
// query order, per-read tags and name from the first piece, without the segment-read tags ("qs",
// "qe", "di", "dl", "dr", "ds") and without per-pulse tags, which no payload carries. A read of a
// source type cut at its query positions gets back "qs" and "qe" (first piece's start, last
// piece's end). The record keeps `header`, whose SEGMENT read groups the caller reverts before
// rebuilding the name and writing.
// Throws std::runtime_error naming the read unless its pieces tile it as split cut it
// (CheckTiling), for a piece whose per-base tags do not match its bases or differ from the other
// pieces' (CheckPerBaseLengths), for a segment read without an integer "di", and for a missing or
// undecodable payload, plus the flank-piece and tag-join errors (FlankPiece.h, PerReadBaseTags.h).
std::unique_ptr<BAM::BamRecord> StitchRecords(std::vector<BAM::BamRecord> segmentReads, const BAM::BamHeader& header);

// The strand key of a record name: the name up to its last "/", the whole name without one.
std::string_view StrandKey(std::string_view name);

// The strand a read's name gives: its strand key ends in "fwd" or "rev", or neither (OTHER). The
// name, not the read group, tells the strands apart: both may share one read group.
enum class NameStrand : uint8_t
{
    OTHER,
    FORWARD,
    REVERSE
};
NameStrand StrandOfName(std::string_view name);

}  // namespace Veskor::Deconcat
