#pragma once

#include <cstdint>
#include <vector>

#include "bam/record/BamRecord.h"
#include "finder/AbstractDeconcatAlgorithm.h"
#include "finder/Adapter.h"
#include "finder/SplitSettings.h"
#include "finder/SplitStatistics.h"

namespace Veskor::Deconcat {

// One row of "read_lengths.csv".
struct ReadLengthRow
{
    int32_t zmw = 0;
    int32_t original_read_length = 0;
    int32_t m_read_length = 0;
    int32_t concatenation_factor = 0;
};

// What one chunk of reads gave: for each read its segment reads in segment order, then, when it
// belongs in the non-passing output, the whole read tagged "di" = -1; one row per segment read;
// the chunk's statistics, which the writer adds to the run's.
struct DeconcatResult
{
    std::vector<BAM::BamRecord> records;
    std::vector<ReadLengthRow> readLengths;
    // The chunk's input records that are not written, for the reader to read into again.
    std::vector<BAM::BamRecord> spentInputs;
    SplitStatistics statistics;
};

// The statistics prototype of a run with `numAdapters` adapters: zero counters and a ligation
// count of 0 for every ordered pair of adapter indices.
SplitStatistics StatisticsPrototype(int32_t numAdapters);

// Adds every counter, sum and ligation count of `part` (but not numAdapters) to `total`.
void AddStatistics(SplitStatistics& total, const SplitStatistics& part);

// Cuts the reads of one chunk into segment reads. Holds the shared, read-only inputs of the run,
// which outlive every task. Cheap to copy.
class SplitChunkTask
{
public:
    SplitChunkTask(const SplitSettings& settings, const AbstractDeconcatAlgorithm& finder,
                   const std::vector<Adapter>& adapters);

    // Reads whose "rq" is not above "min-rq" are dropped; the others are cut at their adapters,
    // and counted in the result's statistics. Throws for a read without a float "rq", and the
    // errors of the finder, the segment builder, the cut and the flank payload.
    DeconcatResult operator()(std::vector<BAM::BamRecord> chunk) const;

private:
    const SplitSettings* settings_;
    const AbstractDeconcatAlgorithm* finder_;
    const std::vector<Adapter>* adapters_;
};

// The query position of read position 0: reads whose query range is counted from "qs" (all but
// CCS and TRANSCRIPT reads) are cut at qs + p for read position p.
int32_t QueryOffset(const BAM::BamRecord& read);

}  // namespace Veskor::Deconcat
