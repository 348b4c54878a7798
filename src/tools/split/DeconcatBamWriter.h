#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>

#include "bam/header/BamHeader.h"
#include "bam/io/IndexedBamWriter.h"
#include "src/tools/split/RecordPool.h"
#include "src/tools/split/SplitChunkTask.h"

namespace Veskor::Deconcat {

// The two BAM outputs of split: segment reads first, then the non-passing reads.
struct DeconcatBamWriter
{
    // Opens the main writer, then the non-passing one, both with `header`. The main file, which
    // gets nearly all the bases, compresses on `compressionThreads` threads (at least 4), the
    // other on 4.
    DeconcatBamWriter(const std::string& mainFileName, const std::string& nonPassingFileName,
                      const BAM::BamHeader& header, std::size_t compressionThreads = 4);

    BAM::IndexedBamWriter main;
    BAM::IndexedBamWriter nonPassing;
};

// Writes chunk results: each record gets its read group's SEGMENT form and the output header;
// the segment reads go to the main file, the non-passing reads to the other, as the result
// sorted them; each result's read-length rows follow its records. Used by one thread at a time;
// the totals may be read from any thread.
class SplitResultWriter
{
public:
    // Spent input records go to `pool` when one is given.
    SplitResultWriter(BAM::BamHeader outputHeader, DeconcatBamWriter& writers, std::ostream& readLengths,
                      RecordPool* pool = nullptr);

    // Writes and consumes the result. Throws for a record without a read group or with one the
    // input header lacks, and the writers' errors.
    void Write(DeconcatResult& result);

    // Segment reads written to the main file, and their bases. Non-passing reads count in neither.
    int64_t Reads() const noexcept { return reads_.load(std::memory_order_relaxed); }
    int64_t Bases() const noexcept { return bases_.load(std::memory_order_relaxed); }
    const std::atomic<int64_t>& ReadCounter() const noexcept { return reads_; }
    const std::atomic<int64_t>& BaseCounter() const noexcept { return bases_; }

private:
    // The SEGMENT read-group id of the record's input read group, converted once per id.
    const std::string& SegmentId(const BAM::BamRecord& record);
    // Puts the record under the output header, in its SEGMENT read group (which renames it).
    void ToOutputReadGroup(BAM::BamRecord& record);

    BAM::BamHeader outputHeader_;
    DeconcatBamWriter& writers_;
    std::ostream& readLengths_;
    RecordPool* pool_;
    std::unordered_map<std::string, std::string> segmentIds_;
    std::atomic<int64_t> reads_{0};
    std::atomic<int64_t> bases_{0};
};

// One "read_lengths.csv" line.
void WriteReadLengthRow(std::ostream& out, const ReadLengthRow& row);

}  // namespace Veskor::Deconcat
