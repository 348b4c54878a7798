#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bam/io/BamReader.h"
#include "bam/io/VkiRawData.h"
#include "bam/record/BamRecord.h"
#include "core/runfiles/PinnedInput.h"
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

    // Reads the non-passing file of `file` against its index, record by record: the ZMWs the index
    // lists are left to these copies, so a file that lost records (cut at a block boundary,
    // rewritten) would lose their reads silently. The reader decompresses on `threads`. Throws
    // std::runtime_error naming the file and its index when they disagree, and the reader's and
    // the pin's errors.
    NonPassingReads(const Utility::PinnedInput& file, const BAM::VkiRawData& index, BAM::ReaderThreads threads);

    // For reads gathered a few at a time: adds one record of the non-passing file `fileName`,
    // whose read groups carry `readGroupStrands` (ReadGroupStrands); Seal must follow before
    // the reads are asked. Seal throws std::runtime_error naming the file for reads that overlap.
    void Add(const BAM::BamRecord& record, const std::map<int32_t, NameStrand>& readGroupStrands);
    void Seal(const std::string& fileName);
    void Clear() noexcept { reads_.clear(); }
    bool Empty() const noexcept { return reads_.empty(); }

    // The strand each read group of `header` carries, by index number: OTHER for one without.
    static std::map<int32_t, NameStrand> ReadGroupStrands(const BAM::BamHeader& header);

    // The error of a non-passing file, read by `reader`, that disagrees with its index at `row`
    // (from 0, as every index error counts; the file's record of that place), of `numReads` rows:
    // the reader's truncation error for a file that is not whole (BamReader::RequireWhole), else
    // that the index does not match it.
    [[noreturn]] static void ThrowDisagrees(const BAM::BamReader& reader, const std::string& indexName,
                                            uint32_t numReads, std::size_t row);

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
