#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <thread>
#include <utility>

#include "core/parallel/WorkQueue.h"
#include "core/utility/ResourceLimits.h"
#include "core/utility/ThreadStart.h"
#include "src/tools/run/RunReport.h"
#include "src/tools/run/RunShape.h"
#include "src/tools/run/StopSignal.h"

namespace Veskor::Deconcat {

// The one shape of a split or undo run: the runner reads its input in order and hands chunks to
// Submit; each chunk's task gives a Result, and the results are written in submission order.
//
// Parallel: the tasks run on the queue's workers; one writer thread writes the results while a
// progress thread beside it logs the totals once a second; then the writer logs its end lines.
// Serial: no queue and no thread; Submit runs the task and writes its result at once, and a
// complete run logs the one count line its texts ask for.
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
        if (shape.Serial()) {
            OrderedRun run{shape, write, nullptr};
            produce(run);
            const RunLogTexts& texts = shape.Texts();
            if (texts.serialLabelWidth > 0) {
                LogRunnerInfo(RunLabel("Output Reads", texts.serialLabelWidth) +
                              std::to_string(run.serialTotals_.reads));
            }
            return run.serialTotals_;
        }
        return RunInParallel(shape, write, std::forward<Produce>(produce));
    }

    bool Serial() const noexcept { return queue_ == nullptr; }

    const RunShape& Shape() const noexcept { return shape_; }

    // Runs `task(arguments...)` on a worker, its result to be written in turn; serially, runs and
    // writes it now. Throws the task's or the writer's error serially, and in parallel the error
    // a failed task or the writer stored in the queue.
    template <typename Task, typename... Args>
    void Submit(Task&& task, Args&&... arguments)
    {
        SubmitHolding(0, std::forward<Task>(task), std::forward<Args>(arguments)...);
    }

    // As Submit, for arguments that hold `bytes` of memory, as their result will: under an
    // address-space limit, waits while the chunks in flight hold the run's budget of bytes
    // (RunShape::BytesInFlight).
    template <typename Task, typename... Args>
    void SubmitHolding(std::uint64_t bytes, Task&& task, Args&&... arguments)
    {
        if (queue_ != nullptr) {
            queue_->SubmitHolding(bytes, std::forward<Task>(task), std::forward<Args>(arguments)...);
            return;
        }
        Result result = std::invoke(std::forward<Task>(task), std::forward<Args>(arguments)...);
        const WrittenCount count = write_(result);
        serialTotals_.reads += count.reads;
        serialTotals_.bases += count.bases;
    }

private:
    using Queue = Parallel::WorkQueue<Result>;

    OrderedRun(const RunShape& shape, const Writer& write, Queue* queue) : shape_{shape}, write_{write}, queue_{queue}
    {}

    template <typename Produce>
    static WrittenCount RunInParallel(const RunShape& shape, const Writer& write, Produce&& produce)
    {
        Queue queue{shape.Workers(), RunShape::kQueueRoomPerWorker,
                    RunShape::BytesInFlight(Utility::AddressSpaceRoomKiB())};
        WriterTotals totals;
        StopSignal running;
        const int64_t start = MonotonicNanoseconds();
        std::thread progress;
        std::thread writer;
        std::exception_ptr producerError;
        try {
            progress = Utility::StartThread([&running, &totals] { ReportProgress(running, totals); });
            // Consume never throws: a failed task or write is stored in the queue, which stops.
            writer = Utility::StartThread([&queue, &write, &totals] {
                while (queue.Consume([&](Result&& result) { totals.Add(write(result)); })) {
                }
            });
            OrderedRun run{shape, write, &queue};
            produce(run);
        } catch (...) {
            producerError = std::current_exception();
        }
        queue.Close();
        if (writer.joinable()) writer.join();
        running.Stop();
        if (progress.joinable()) progress.join();
        LogWriterTotals(shape.Texts(), totals, start);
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

    const RunShape& shape_;
    const Writer& write_;
    Queue* queue_;
    WrittenCount serialTotals_;
};

// When a chunk of `chunkSize` is full, before a unit of weight w joins the k units it holds.
enum class ChunkLimit
{
    // At k == chunkSize: a chunk size of 0 or less lets one chunk take every unit.
    UNITS,
    // When w + k > chunkSize, compared without sign: 0 sends every unit alone, a negative chunk
    // size lets one chunk take every unit.
    WEIGHT_AND_UNITS,
};

// Whether a serial run logs the weight a feed has taken every hundred (RunLogTexts::progressSuffix
// after the count, context "RunnerSubroutine").
enum class FeedProgress
{
    LOGGED,
    QUIET,
};

// Gathers a producer's units into chunks for one kind of task: a chunk goes to the run before
// the unit it has no room for (ChunkLimit), and the last one at Flush. Serially every unit is a
// chunk of its own, submitted as soon as it is added. An empty chunk is never submitted. Counts
// the weight of the units added: the records or reads the tool counts in its end lines; a chunk
// holds the bytes of its units in the run (OrderedRun::SubmitHolding).
template <typename Result, typename Chunk, typename Task>
class ChunkFeed
{
public:
    ChunkFeed(OrderedRun<Result>& run, Task task, int32_t chunkSize, ChunkLimit limit,
              FeedProgress progress = FeedProgress::QUIET)
        : run_{run}
        , task_{std::move(task)}
        , chunkSize_{chunkSize}
        , limit_{limit}
        , progress_{progress}
    {}

    // Adds one unit of `weight` that holds `bytes` of memory with `fill(chunk)`, submitting the
    // chunk first when the unit has no room in it. Serially, first logs the weight taken so far
    // when it is a multiple of 100, once however often it comes, if this feed's progress is logged.
    // Throws what Submit throws.
    template <typename Fill>
    void Add(int64_t weight, std::uint64_t bytes, Fill&& fill)
    {
        if (run_.Serial()) {
            LogProgress();
        } else if (Full(weight)) {
            Flush();
        }
        fill(chunk_);
        ++unitsInChunk_;
        bytesInChunk_ += bytes;
        weight_ += weight;
        if (run_.Serial()) Flush();
    }

    // The weight of every unit added.
    int64_t Weight() const noexcept { return weight_; }

    // Submits the current chunk, if it holds a unit.
    void Flush()
    {
        if (unitsInChunk_ == 0) return;
        unitsInChunk_ = 0;
        run_.SubmitHolding(std::exchange(bytesInChunk_, 0), task_, std::exchange(chunk_, Chunk{}));
    }

private:
    bool Full(int64_t weight) const noexcept
    {
        // Widened with their sign, then compared without it.
        const auto size = static_cast<uint64_t>(static_cast<int64_t>(chunkSize_));
        if (limit_ == ChunkLimit::UNITS) return static_cast<uint64_t>(unitsInChunk_) == size;
        return static_cast<uint64_t>(weight) + static_cast<uint64_t>(unitsInChunk_) > size;
    }

    void LogProgress()
    {
        if (progress_ != FeedProgress::LOGGED || weight_ % 100 != 0 || weight_ == lastLogged_) return;
        LogRunnerInfo(std::to_string(weight_) + run_.Shape().Texts().progressSuffix);
        lastLogged_ = weight_;
    }

    OrderedRun<Result>& run_;
    Task task_;
    Chunk chunk_;
    const int32_t chunkSize_;
    const ChunkLimit limit_;
    const FeedProgress progress_;
    int64_t unitsInChunk_ = 0;
    std::uint64_t bytesInChunk_ = 0;
    int64_t weight_ = 0;
    int64_t lastLogged_ = -1;
};

}  // namespace Veskor::Deconcat
