/*
 * Adds chunk statistics into run totals and derives the report values from those sums.
 */
#include "src/tools/split/SplitStatistics.h"

#include <cmath>
#include <limits>

namespace Veskor::Deconcat {
namespace {

// Divides without a check for 0: a count of 0 gives a mean of 0.
double Mean(double sum, double count) { return sum / (count + std::numeric_limits<double>::epsilon()); }

}  // namespace

SplitStatistics& SplitStatistics::operator+=(const SplitStatistics& part)
{
    reads += part.reads;
    segments += part.segments;
    fullArrays += part.fullArrays;
    segmentLengthSum += part.segmentLengthSum;
    arraySizeSum += part.arraySizeSum;
    // A pair missing from this map is created at 0 by operator[] and then incremented.
    for (const auto& [pair, count] : part.ligationCounts) ligationCounts[pair] += count;
    return *this;
}

double SplitStatistics::MeanSegmentLength() const
{
    // Adding epsilon to the count makes 0 segments give 0/epsilon = 0. For a sum of 6000 over 4
    // segments, the epsilon is negligible and the mean is about 1500.
    return Mean(static_cast<double>(segmentLengthSum), static_cast<double>(segments));
}

double SplitStatistics::MeanArraySize() const
{
    return Mean(static_cast<double>(arraySizeSum), static_cast<double>(reads));
}

double SplitStatistics::PercentFullArray() const
{
    // Unlike the means, this checks for zero reads explicitly.
    if (reads == 0) return 0.0;
    // 3 full arrays of 7 reads gives 42.857, which rounds to 43.
    return std::round(fullArrays * 100.0 / reads);
}

}  // namespace Veskor::Deconcat
