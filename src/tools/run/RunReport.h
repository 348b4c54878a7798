#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "src/tools/run/StopSignal.h"

namespace Veskor::Deconcat {

// The log texts in which the two tools differ: the width their labels are padded to before
// ": ", the context of the writer's end lines, what follows a serial run's progress count, and
// the width of the label of the serial run's one count line ("Output Reads"; 0: no such line).
struct RunLogTexts
{
    std::size_t labelWidth = 0;
    const char* writerContext = "";
    const char* progressSuffix = "";
    std::size_t serialLabelWidth = 0;
};

// `name` padded with blanks to `width` characters, then ": ".
std::string RunLabel(const std::string& name, std::size_t width);

// What the writer counted of one result: the reads and bases its progress and end lines show.
struct WrittenCount
{
    int64_t reads = 0;
    int64_t bases = 0;
};

// The writer's running totals: changed by the writer alone, read by the progress thread.
class WriterTotals
{
public:
    void Add(WrittenCount count) noexcept
    {
        reads_.fetch_add(count.reads, std::memory_order_relaxed);
        bases_.fetch_add(count.bases, std::memory_order_relaxed);
    }
    int64_t Reads() const noexcept { return reads_.load(std::memory_order_relaxed); }
    int64_t Bases() const noexcept { return bases_.load(std::memory_order_relaxed); }

private:
    std::atomic<int64_t> reads_{0};
    std::atomic<int64_t> bases_{0};
};

// Nanoseconds on the monotonic clock.
int64_t MonotonicNanoseconds();

// Bases per minute over the elapsed time in whole milliseconds; a run shorter than a millisecond
// counts as one, so that the line always shows a rate.
int64_t BasesPerMinute(int64_t bases, int64_t elapsedNanoseconds);

// Logs "<reads> reads / <bases>" (context "operator()") about once a second while `running`
// holds, and once more at once when it stops; nothing when it has stopped before the first test.
void ReportProgress(const StopSignal& running, const WriterTotals& totals);

// The writer's three end lines at INFO: "Output Reads", "Yield" and "Throughput" with the reads,
// the bases and the bases per minute since `startNanoseconds`.
void LogWriterTotals(const RunLogTexts& texts, const WriterTotals& totals, int64_t startNanoseconds);

// The end-of-run lines at INFO, context "RunnerSubroutine": each of `counts`, then "Run Time"
// since `startNanoseconds`, "CPU Time" of the process and "Peak RSS" in GB (1024^3 bytes).
void LogEndOfRun(const RunLogTexts& texts, const std::vector<std::pair<std::string, int64_t>>& counts,
                 int64_t startNanoseconds);

// One INFO line with the runner's context, "RunnerSubroutine".
void LogRunnerInfo(const std::string& message);

}  // namespace Veskor::Deconcat
