#pragma once

#include <cstdint>
#include <map>
#include <utility>

namespace Veskor::Deconcat {

// The counts of a split run, or of the chunk of it that one task did: each task counts its
// chunk, the writer adds them up, and the reports show the sums.
struct SplitStatistics
{
    int32_t reads = 0;       // reads that passed the read-quality filter
    int32_t segments = 0;    // segment reads written
    int32_t fullArrays = 0;  // reads with a segment read between every two adapters
    int64_t segmentLengthSum = 0;
    // The segment reads of every read, summed.
    int64_t arraySizeSum = 0;
    // Each segment read is a ligation, counted under (smaller, larger) of its two adapter indices.
    std::map<std::pair<int32_t, int32_t>, int32_t> ligationCounts;

    // Adds every count of `part`.
    SplitStatistics& operator+=(const SplitStatistics& part);

    // The means over segment reads and over reads; 0 without any.
    double MeanSegmentLength() const;
    double MeanArraySize() const;
    // Percentage of reads with a full array, rounded; 0 without reads.
    double PercentFullArray() const;
};

}  // namespace Veskor::Deconcat
