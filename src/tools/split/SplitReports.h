#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/utility/OutputFile.h"
#include "src/tools/split/SplitChunkTask.h"

namespace Veskor::Deconcat {

// The merged statistics of a split run and the names of its report files.
struct SplitSummary
{
    std::string summaryJsonPath;
    std::string summaryCsvPath;
    std::string ligationsCsvPath;
    std::string readLengthsCsvPath;
    int32_t inputReads = 0;  // reads that passed the read-quality filter
    int32_t segmentReads = 0;
    int32_t adapterCount = 0;
    std::map<std::pair<int32_t, int32_t>, int32_t> ligationCounts;
    double meanSegmentLength = 0;
    double meanArraySize = 0;
    int32_t fullArrayReads = 0;
    int64_t totalSegmentLength = 0;

    // Takes the run's statistics and computes the means (0 for no segments or no reads).
    void Merge(const SplitStatistics& s);

    // Percentage of reads with a full array, rounded; 0 without reads.
    double PercentFullArray() const;

    // The report files' contents.
    std::string LigationsCsv() const;
    std::string JsonReport() const;
    std::string SummaryCsv() const;
};

// Writes `text` to `fileName` (created or truncated). Throws std::runtime_error "[vkcore] output
// file ERROR: could not write file:" with the name and the system's reason when the file cannot
// be created or written completely.
void WriteTextFile(const std::string& fileName, const std::string& text);

// Writes `text` as the report `fileName` under a temporary name beside it, which the returned
// output moves into place at Commit and removes if it is never committed. Throws
// std::runtime_error naming `fileName` and the system's reason when the temporary file cannot be
// created or written completely; nothing is left on disk then.
Utility::PendingOutput WriteReportFile(const std::string& fileName, const std::string& text);

}  // namespace Veskor::Deconcat
