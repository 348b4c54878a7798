#pragma once

#include <atomic>
#include <cstdint>

#include "core/parallel/WorkQueue.h"
#include "src/tools/StopSignal.h"
#include "src/tools/split/DeconcatBamWriter.h"
#include "src/tools/split/SplitChunkTask.h"

namespace Veskor::Deconcat {

using SplitWorkQueue = Parallel::WorkQueue<DeconcatResult>;

// The consumer of a parallel split run: writes the chunk results in submission order until the
// end marker, while a progress thread logs the running totals once a second; then logs the
// totals. A failure (a task's or its own) is stored in the queue, which stops the run; this
// function itself returns normally. `stderrJsonLog` is accepted and has no effect.
void SplitWorkerThread(SplitWorkQueue& queue, SplitResultWriter& writer, bool stderrJsonLog);

// Logs "<reads> reads / <bases>" about once a second while `running` holds, and once more at
// once when it stops.
void SplitProgressReporter(const StopSignal& running, const std::atomic<int64_t>& reads,
                           const std::atomic<int64_t>& bases);

// The throughput as bases per minute; 0 when less than a millisecond passed.
int64_t BasesPerMinute(int64_t bases, int64_t elapsedNanoseconds);

// Logs the writer's totals at INFO: "Output Reads : ", "Yield        : ", "Throughput   : ".
void LogWriterTotals(int64_t reads, int64_t bases, int64_t elapsedNanoseconds);

}  // namespace Veskor::Deconcat
