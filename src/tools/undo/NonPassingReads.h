#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bam/io/BamReader.h"
#include "bam/io/VkiRawData.h"
#include "bam/record/BamRecord.h"
#include "src/tools/undo/StitchRecords.h"

namespace Veskor::Deconcat {

// The reads split wrote whole to the non-passing file, each by read group, hole number, strand (from
// its name) and the query range split cut it in. A segment read inside one of them (a read with a
// failed piece still has segment reads) comes back as that copy and is not stitched; the strand
// keeps the passing strand of a ZMW whose two strands share one read group.
class NonPassingReads
{
public:
    NonPassingReads() = default;

    // Reads the non-passing file against its index, record by record: the ZMWs the index lists are
    // left to these copies, so a file that lost records (cut at a block boundary, rewritten) would
    // lose their reads silently. The reader decompresses on `threads`. Throws std::runtime_error
    // naming the file and its index when they disagree, and the reader's errors.
    NonPassingReads(const std::string& fileName, const BAM::VkiRawData& index, BAM::ReaderThreads threads);

    // Whether a non-passing read of the read group with index number `readGroup`, of ZMW
    // `holeNumber` and of `strand` covers the query range [start, end).
    bool Covers(int32_t readGroup, int32_t holeNumber, NameStrand strand, int32_t start, int32_t end) const;

    // Covers for a segment read of which an index row tells no strand: true only when a
    // non-passing read covers it whose name has the strand of its read group (none for a read
    // group without one), as every read of such a read group has; the reads of a read group that
    // holds both strands are then never covered here, and are told apart by their names.
    bool CoversIndexRow(int32_t readGroup, int32_t holeNumber, int32_t start, int32_t end) const;

    // Covers for a segment read. Throws the read-group id and query-range errors of the record.
    bool Covers(const BAM::BamRecord& segmentRead) const;

private:
    struct Read
    {
        int32_t readGroup;
        int32_t holeNumber;
        NameStrand strand;
        bool strandOfReadGroup;  // the strand its read group carries, or OTHER for one without
        int32_t start;
        int32_t end;
    };

    std::vector<Read> reads_;  // ascending by read group, hole number, strand, start
};

}  // namespace Veskor::Deconcat
