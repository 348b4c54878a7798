#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "bam/header/BamHeader.h"
#include "bam/io/IndexedBamWriter.h"
#include "src/tools/run/OutputReadGroups.h"
#include "src/tools/run/RunReport.h"
#include "src/tools/split/RecordPool.h"
#include "src/tools/split/SplitChunkTask.h"
#include "src/tools/split/SplitStatistics.h"

namespace Veskor::Deconcat {

// The two BAM outputs of split: segment reads first, then the non-passing reads.
struct DeconcatBamWriter
{
    // Opens the main writer, then the non-passing one, both with `header`, on the threads the run
    // shape gives each.
    DeconcatBamWriter(const std::string& mainFileName, const std::string& nonPassingFileName,
                      const BAM::BamHeader& header, BAM::WriterThreads mainThreads,
                      BAM::WriterThreads nonPassingThreads);

    BAM::IndexedBamWriter main;
    BAM::IndexedBamWriter nonPassing;
};

// Writes chunk results: each record gets its read group's SEGMENT form and the output header;
// the segment reads go to the main file, the non-passing reads to the other, as the result
// sorted them; each result's read-length rows follow its records, and its statistics are added
// to the run's. Used by one thread at a time.
class SplitResultWriter
{
public:
    // Spent input records go to `pool` and written segment reads to `pieces`, each when given.
    SplitResultWriter(BAM::BamHeader outputHeader, DeconcatBamWriter& writers, std::ostream& readLengths,
                      RecordPool* pool = nullptr, RecordPool* pieces = nullptr);

    // Writes and consumes the result; returns the segment reads written to the main file and
    // their bases (non-passing reads count in neither). Throws for a record without a read group
    // or with one the input header lacks, and the writers' errors.
    WrittenCount Write(DeconcatResult& result);

    // The sum of the statistics of every result written.
    const SplitStatistics& Statistics() const noexcept { return statistics_; }

private:
    // Puts the record under the output header, in its SEGMENT read group (which renames it).
    void ToOutputReadGroup(BAM::BamRecord& record);

    OutputReadGroups readGroups_;
    DeconcatBamWriter& writers_;
    std::ostream& readLengths_;
    RecordPool* pool_;
    RecordPool* pieces_;
    SplitStatistics statistics_;
};

// One "read_lengths.csv" line.
void WriteReadLengthRow(std::ostream& out, const ReadLengthRow& row);

}  // namespace Veskor::Deconcat
