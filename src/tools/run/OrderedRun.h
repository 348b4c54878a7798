#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <thread>
#include <utility>

#include "core/parallel/WorkQueue.h"
#include "src/tools/run/RunReport.h"
#include "src/tools/run/StopSignal.h"

namespace Veskor::Deconcat {

// How a tool runs its chunks: on the caller's thread alone, or on a work queue of `threads`
// workers (room for twice as many tasks) with one writer thread.
struct RunShape
{
    bool serial = false;
    uint32_t threads = 1;
    RunLogTexts texts;
};

// The one shape of a split or undo run: the runner reads its input in order and hands chunks to
// Submit; each chunk's task gives a Result, and the results are written in submission order.
//
// Parallel: the tasks run on the queue's workers; one writer thread writes the results while a
// progress thread beside it logs the totals once a second; then the writer logs its end lines.
// Serial: no queue and no thread; Submit runs the task and writes its result at once.
template <typename Result>
class OrderedRun
{
public:
    // Writes one result, on one thread at a time; says what the totals count of it.
    using Writer = std::function<WrittenCount(Result&)>;

    // Runs `produce(run)`, then tears down in the one order that leaves no thread behind: close
    // the queue, wait for the writer, stop the progress thread, join the workers. Then rethrows
    // the first error: the producer's own (which may be a task's or the writer's that Submit
    // rethrew), else the one the queue stored. Returns the writer's totals.
    template <typename Produce>
    static WrittenCount Run(const RunShape& shape, const Writer& write, Produce&& produce)
    {
        if (shape.serial) {
            OrderedRun run{write, nullptr};
            produce(run);
            return run.serialTotals_;
        }
        return RunInParallel(shape, write, std::forward<Produce>(produce));
    }

    bool Serial() const noexcept { return queue_ == nullptr; }

    // Runs `task(arguments...)` on a worker, its result to be written in turn; serially, runs and
    // writes it now. Throws the task's or the writer's error serially, and in parallel the error
    // a failed task or the writer stored in the queue.
    template <typename Task, typename... Args>
    void Submit(Task&& task, Args&&... arguments)
    {
        if (queue_ != nullptr) {
            queue_->Submit(std::forward<Task>(task), std::forward<Args>(arguments)...);
            return;
        }
        Result result = std::invoke(std::forward<Task>(task), std::forward<Args>(arguments)...);
        const WrittenCount count = write_(result);
        serialTotals_.reads += count.reads;
        serialTotals_.bases += count.bases;
    }

    // Serially, logs `count` followed by `suffix` (context "RunnerSubroutine") when it is a
    // multiple of 100, once however often it comes: the serial run's sign of life. Does nothing in
    // parallel.
    void SerialProgress(int64_t count, const char* suffix = "")
    {
        if (!Serial() || count % 100 != 0 || count == lastProgress_) return;
        LogRunnerInfo(std::to_string(count) + suffix);
        lastProgress_ = count;
    }

private:
    using Queue = Parallel::WorkQueue<Result>;

    OrderedRun(const Writer& write, Queue* queue) : write_{write}, queue_{queue} {}

    template <typename Produce>
    static WrittenCount RunInParallel(const RunShape& shape, const Writer& write, Produce&& produce)
    {
        Queue queue{shape.threads, 2};
        WriterTotals totals;
        StopSignal running;
        const int64_t start = MonotonicNanoseconds();
        std::thread progress;
        std::thread writer;
        std::exception_ptr producerError;
        try {
            progress = std::thread{[&running, &totals] { ReportProgress(running, totals); }};
            // Consume never throws: a failed task or write is stored in the queue, which stops.
            writer = std::thread{[&queue, &write, &totals] {
                while (queue.Consume([&](Result&& result) { totals.Add(write(result)); })) {
                }
            }};
            OrderedRun run{write, &queue};
            produce(run);
        } catch (...) {
            producerError = std::current_exception();
        }
        queue.Close();
        if (writer.joinable()) writer.join();
        running.Stop();
        if (progress.joinable()) progress.join();
        LogWriterTotals(shape.texts, totals, start);
        std::exception_ptr queueError;
        try {
            queue.Finalize();
        } catch (...) {
            queueError = std::current_exception();
        }
        if (producerError) std::rethrow_exception(producerError);
        if (queueError) std::rethrow_exception(queueError);
        return {totals.Reads(), totals.Bases()};
    }

    const Writer& write_;
    Queue* queue_;
    WrittenCount serialTotals_;
    int64_t lastProgress_ = -1;
};

// Gathers a producer's units into chunks for one kind of task: a chunk goes to the run before
// the unit it has no room for, and the last one at Flush. Serially every unit is a chunk of its
// own, submitted as soon as it is added. An empty chunk is never submitted.
template <typename Result, typename Chunk, typename Task>
class ChunkFeed
{
public:
    ChunkFeed(OrderedRun<Result>& run, Task task) : run_{run}, task_{std::move(task)} {}

    // Adds one unit with `fill(chunk)`; when `full` (the chunk has no room for the unit, as the
    // caller judges from UnitsInChunk), the chunk is submitted first. Throws what Submit throws.
    template <typename Fill>
    void Add(bool full, Fill&& fill)
    {
        if (full) Flush();
        fill(chunk_);
        ++unitsInChunk_;
        if (run_.Serial()) Flush();
    }

    // The units added to the current chunk.
    int64_t UnitsInChunk() const noexcept { return unitsInChunk_; }

    // Submits the current chunk, if it holds a unit.
    void Flush()
    {
        if (unitsInChunk_ == 0) return;
        unitsInChunk_ = 0;
        run_.Submit(task_, std::exchange(chunk_, Chunk{}));
    }

private:
    OrderedRun<Result>& run_;
    Task task_;
    Chunk chunk_;
    int64_t unitsInChunk_ = 0;
};

}  // namespace Veskor::Deconcat
