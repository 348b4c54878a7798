/*
 * Runs the writer side of a threaded split. The loop consumes results in order and writes each
 * one, while an async progress reporter logs the writer's live counters about once a second. When
 * the queue ends, the reporter is stopped and awaited, and the totals and throughput are logged.
 */
#include "src/tools/split/SplitWorkerThread.h"

#include <chrono>
#include <future>

#include "core/logging/Logger.h"
#include "core/utility/TimeUtils.h"

namespace Veskor::Deconcat {
namespace {

int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int64_t BasesPerMinute(int64_t bases, int64_t elapsedNanoseconds)
{
    // 3,000,000 bases in 90,000,000,000 ns is 90,000 ms, giving 3e6 × 60000 / 90000 = 2,000,000
    // bases per minute. Under 1 ms the result is 0, which avoids a division by zero.
    const int64_t milliseconds = elapsedNanoseconds / 1000000;
    if (milliseconds <= 0) return 0;
    return static_cast<int64_t>(static_cast<double>(bases) * 60000.0 / static_cast<double>(milliseconds));
}

void LogWriterTotals(int64_t reads, int64_t bases, int64_t elapsedNanoseconds)
{
    // Named as the writer thread that logs them.
    const auto log = [](int64_t value, const char* label, const std::string& text) {
        Logging::LogEntry entry{"SplitWorkerThread", Logging::LogLevel::INFO, Logging::Logger::CurrentInstance()};
        entry << label << (text.empty() ? std::to_string(value) : text);
    };
    log(reads, "Output Reads : ", "");
    log(bases, "Yield        : ", Utility::FormatBaseCount(bases));
    // The value 0 is ignored here because the text is non-empty.
    log(0, "Throughput   : ", Utility::FormatBaseCount(BasesPerMinute(bases, elapsedNanoseconds)) + "/min");
}

void SplitProgressReporter(const StopSignal& running, const std::atomic<int64_t>& reads,
                           const std::atomic<int64_t>& bases)
{
    while (running.Running()) {
        // Sleeping in ten 100 ms steps lets a Stop be noticed within about 100 ms. After a stop,
        // one final count line is still logged before the outer loop exits.
        for (int i = 0; i < 10 && running.Running(); ++i) running.SleepFor(std::chrono::milliseconds{100});
        Logging::LogEntry entry{"operator()", Logging::LogLevel::INFO, Logging::Logger::CurrentInstance()};
        entry << reads.load() << " reads / " << Utility::FormatBaseCount(bases.load());
    }
}

void SplitWorkerThread(SplitWorkQueue& queue, SplitResultWriter& writer, bool /*stderrJsonLog*/)
{
    const int64_t start = Now();
    StopSignal running;
    // The counters go by const reference, so the reporter reads live values. `running` must
    // outlive the task, which the wait below ensures.
    auto progress = std::async(SplitProgressReporter, std::cref(running), std::cref(writer.ReadCounter()),
                               std::cref(writer.BaseCounter()));
    // A failure is stored in the queue by Consume, which then returns false.
    while (queue.Consume([&](DeconcatResult&& result) { writer.Write(result); })) {
    }
    // Stop must come before wait; otherwise the reporter's loop would never end and wait would
    // block.
    running.Stop();
    progress.wait();
    LogWriterTotals(writer.Reads(), writer.Bases(), Now() - start);
}

}  // namespace Veskor::Deconcat
