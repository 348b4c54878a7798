/*
 * Formats and logs a run's progress and end-of-run lines: padded labels, a monotonic clock, a
 * bases-per-minute rate, a once-a-second progress loop, the writer's totals, and the process's CPU
 * time and peak memory from getrusage. Every line goes through LogInfoIn, which logs one INFO
 * entry under a given context. LogRunnerInfo fixes that context to "RunnerSubroutine", while the
 * progress loop and the writer's totals use their own contexts.
 */
#include "src/tools/run/RunReport.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <sstream>

#include "core/logging/Logger.h"
#include "core/utility/TimeUtils.h"

namespace Veskor::Deconcat {
namespace {

void LogInfoIn(const char* context, const std::string& message)
{
    Logging::LogEntry entry{context, Logging::LogLevel::INFO, Logging::Logger::CurrentInstance()};
    entry << message;
}

}  // namespace

std::string RunLabel(const std::string& name, std::size_t width)
{
    std::string label = name;
    // A name at or beyond the width is kept whole, not cut: ("Yield", 8) gives "Yield   : ".
    if (label.size() < width) label.append(width - label.size(), ' ');
    return label + ": ";
}

int64_t MonotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t BasesPerMinute(int64_t bases, int64_t elapsedNanoseconds)
{
    // Whole milliseconds, at least one: 1500 ns elapsed counts as 1 ms, so 10 bases give 600000
    // per minute.
    const int64_t milliseconds = std::max<int64_t>(elapsedNanoseconds / 1000000, 1);
    return static_cast<int64_t>(static_cast<double>(bases) * 60000.0 / static_cast<double>(milliseconds));
}

void ReportProgress(const StopSignal& running, const WriterTotals& totals)
{
    while (running.Running()) {
        // Sleeps in ten 100 ms steps and checks between them, so a stop is seen within about 100
        // ms instead of a full second; the totals line is still logged once after the steps break
        // off.
        for (int step = 0; step < 10 && running.Running(); ++step) running.SleepFor(std::chrono::milliseconds{100});
        LogInfoIn("operator()",
                  std::to_string(totals.Reads()) + " reads / " + Utility::FormatBaseCount(totals.Bases()));
    }
}

void LogWriterTotals(const RunLogTexts& texts, const WriterTotals& totals, int64_t startNanoseconds)
{
    const int64_t bases = totals.Bases();
    const int64_t perMinute = BasesPerMinute(bases, MonotonicNanoseconds() - startNanoseconds);
    LogInfoIn(texts.writerContext, RunLabel("Output Reads", texts.labelWidth) + std::to_string(totals.Reads()));
    LogInfoIn(texts.writerContext, RunLabel("Yield", texts.labelWidth) + Utility::FormatBaseCount(bases));
    LogInfoIn(texts.writerContext,
              RunLabel("Throughput", texts.labelWidth) + Utility::FormatBaseCount(perMinute) + "/min");
}

void LogEndOfRun(const RunLogTexts& texts, const std::vector<std::pair<std::string, int64_t>>& counts,
                 int64_t startNanoseconds)
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    // ru_maxrss is in KiB.
    std::ostringstream peak;
    // KiB times 1024 gives bytes, divided by 2^30 for GB: 2097152 KiB prints 2.000.
    peak << std::fixed << std::setprecision(3) << static_cast<double>(usage.ru_maxrss) * 1024.0 / (1 << 30);
    const std::size_t width = texts.labelWidth;
    for (const auto& [name, value] : counts) LogRunnerInfo(RunLabel(name, width) + std::to_string(value));
    LogRunnerInfo(RunLabel("Run Time", width) + Utility::FormatDuration(MonotonicNanoseconds() - startNanoseconds));
    LogRunnerInfo(RunLabel("CPU Time", width) + Utility::FormatDuration(static_cast<int64_t>(cpuSeconds * 1e9)));
    LogRunnerInfo(RunLabel("Peak RSS", width) + peak.str() + " GB");
}

void LogRunnerInfo(const std::string& message) { LogInfoIn("RunnerSubroutine", message); }

}  // namespace Veskor::Deconcat
