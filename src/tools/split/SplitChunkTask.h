#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bam/record/BamRecord.h"
#include "finder/AbstractDeconcatAlgorithm.h"
#include "finder/Adapter.h"
#include "src/tools/split/RecordPool.h"
#include "src/tools/split/SplitSettings.h"
#include "src/tools/split/SplitStatistics.h"

namespace Veskor::Deconcat {

// One row of "read_lengths.csv".
struct ReadLengthRow
{
    int32_t zmw = 0;
    int32_t original_read_length = 0;
    int32_t m_read_length = 0;
    int32_t concatenation_factor = 0;
};

// What one chunk of reads gave, in input order within each list, with the chunk's statistics,
// which the writer adds to the run's. Where a record goes is decided here, by the list it is in:
// the writer never reads it back from the record's tags.
struct DeconcatResult
{
    // For each read, its segment reads in segment order.
    std::vector<BAM::BamRecord> segmentReads;
    // Each read that had a FAILED piece or no PASSED segment, whole and tagged "di" = -1.
    std::vector<BAM::BamRecord> nonPassingReads;
    // One row per segment read, in the order of segmentReads.
    std::vector<ReadLengthRow> readLengths;
    // The chunk's input records that are not written, for the reader to read into again.
    std::vector<BAM::BamRecord> spentInputs;
    SplitStatistics statistics;
};

// Cuts the reads of one chunk into segment reads. Holds the shared, read-only inputs of the run
// and the input file name, which outlive every task. Cheap to copy.
class SplitChunkTask
{
public:
    // `inputFile` is the file the reads come from, named in the errors about a read. Segment
    // reads are cut into records taken from `pieces` while it has any.
    SplitChunkTask(const SplitSettings& settings, const AbstractDeconcatAlgorithm& finder,
                   const std::vector<Adapter>& adapters, const std::string& inputFile, RecordPool* pieces = nullptr);

    // Reads whose "rq" is not above "min-rq" are dropped; the others are cut at their adapters
    // and counted in the result's statistics. Every record written gets split's tags ("di", and
    // "dl", "dr", "ds" on a segment read) set afresh: those the read carried are dropped. Throws
    // for a read without a float "rq" or without a hole number ("zm") that fits 32 bits, naming
    // the read and the file, and the errors of the finder, the segment builder, the cut and the
    // flank payload.
    DeconcatResult operator()(std::vector<BAM::BamRecord> chunk) const;

private:
    const SplitSettings* settings_;
    const AbstractDeconcatAlgorithm* finder_;
    const std::vector<Adapter>* adapters_;
    const std::string* inputFile_;
    RecordPool* pieces_;
};

// The query position of read position 0: reads whose query range is counted from "qs" (all but
// CCS and TRANSCRIPT reads) are cut at qs + p for read position p.
int32_t QueryOffset(const BAM::BamRecord& read);

}  // namespace Veskor::Deconcat
