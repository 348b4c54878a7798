#pragma once

#include <cstdint>
#include <string>

#include "core/runfiles/OutputFile.h"
#include "src/tools/split/SplitStatistics.h"

namespace Veskor::Deconcat {

// "ligations.csv": a row for every ordered pair of the `adapterCount` adapters' indices.
std::string LigationsCsv(const SplitStatistics& statistics, int32_t adapterCount);

// The JSON summary report.
std::string SummaryJson(const SplitStatistics& statistics);

// "summary.csv".
std::string SummaryCsv(const SplitStatistics& statistics);

// Writes `text` as the report `fileName` under a temporary name beside it, which the returned
// output moves into place at Commit and removes if it is never committed. Throws
// std::runtime_error naming `fileName` and the system's reason when the temporary file cannot be
// created or written completely; nothing is left on disk then.
Utility::PendingOutput WriteReportFile(const std::string& fileName, const std::string& text);

}  // namespace Veskor::Deconcat
