#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/ThreadStart.h"

namespace Veskor::Parallel {

// Bounded producer/consumer queue with its own worker threads. One producer submits
// tasks returning T, the workers run them concurrently, one consumer receives the
// results in submission order. At most size × multiplier tasks wait and at most as many
// results stand unconsumed. Given a byte budget, it also bounds the bytes in flight: a task
// submitted with its bytes holds them until the consumer has handled its result.
//
// Calling order: Submit (producer) while Consume runs in a loop on the consumer thread;
// Close; wait for the consumer thread; Finalize. A task's exception, or the consumer's
// own, stops the queue: Submit and Finalize then rethrow the first one stored.
template <typename T>
class WorkQueue
{
public:
    // Starts `size` worker threads. With a `byteBudget` (0: none), Submit also waits while the
    // tasks and results in flight hold that many bytes, unless none are held: a task larger than the
    // budget goes alone. Throws std::invalid_argument when size or multiplier is 0.
    WorkQueue(uint64_t size, uint64_t multiplier, uint64_t byteBudget = 0)
        : capacity_{size * multiplier}
        , byteBudget_{byteBudget}
    {
        if (size == 0 || multiplier == 0) {
            throw std::invalid_argument{Utility::ErrorText{
                CoreErrors::WorkQueue, "thread count and multiplier must be at least 1, got " + std::to_string(size) +
                                           " and " + std::to_string(multiplier)}};
        }
        threads_.reserve(size);
        try {
            for (uint64_t i = 0; i < size; ++i) threads_.push_back(Utility::StartThread(&WorkQueue::WorkerLoop, this));
        } catch (...) {
            Shutdown();
            throw;
        }
    }

    // Stops and joins any worker still running; drops unconsumed results and tasks never
    // run. Never throws: a stored exception that Finalize never reported is dropped.
    ~WorkQueue() { Shutdown(); }

    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Queues `callable` with `arguments` moved in; they are passed to it as rvalues.
    // Blocks while the task queue is full. Rethrows the stored exception instead of
    // queuing once the queue has failed; throws std::logic_error after Close.
    template <typename Callable, typename... Args>
    void Submit(Callable&& callable, Args&&... arguments)
    {
        SubmitHolding(0, std::forward<Callable>(callable), std::forward<Args>(arguments)...);
    }

    // As Submit, for a task whose arguments and result hold `bytes` until the consumer has
    // handled the result; under a byte budget, also blocks while the bytes held leave no room for
    // them and any are held.
    template <typename Callable, typename... Args>
    void SubmitHolding(uint64_t bytes, Callable&& callable, Args&&... arguments)
    {
        std::packaged_task<T()> task{[callable = std::forward<Callable>(callable),
                                      ... arguments = std::forward<Args>(arguments)]() mutable -> T {
            return std::invoke(std::move(callable), std::move(arguments)...);
        }};
        {
            std::unique_lock lock{mutex_};
            popped_.wait(lock, [this, bytes] {
                return exception_ || closed_ || (tasks_.size() < capacity_ && BytesFit(bytes));
            });
            if (exception_) std::rethrow_exception(exception_);
            if (closed_)
                throw std::logic_error{Utility::ErrorText{CoreErrors::WorkQueue, "task submitted after Close"}};
            if (byteBudget_ == 0) bytes = 0;
            tasks_.emplace_back(Task{std::move(task), bytes});
            bytesHeld_ += bytes;
        }
        pushed_.notify_one();
    }

    // Hands every available result, moved, to `handler` in submission order. Returns
    // true while more may follow; false after the end of input or a failure, in which
    // case the failure (a task's exception or the handler's own) is stored and every
    // waiter woken. Never throws.
    template <typename Handler>
    bool Consume(Handler&& handler)
    {
        if (consumerStopped_) return false;
        try {
            std::deque<std::optional<Pending>> batch;
            {
                std::unique_lock lock{mutex_};
                popped_.wait(lock, [this] { return !results_.empty() || done_ || exception_; });
                if (done_ || exception_) {
                    // A worker failed or the queue is being torn down: nothing more will come.
                    StopLocked();
                    consumerStopped_ = true;
                    lock.unlock();
                    WakeAll();
                    return false;
                }
                batch.swap(results_);
            }
            // One worker: each that takes a task wakes the next, so only workers with a task to
            // take are woken, not every idle one on every batch.
            pushed_.notify_one();
            for (auto& entry : batch) {
                if (!entry) {
                    consumerStopped_ = true;
                    return false;
                }
                handler(entry->result.get());
                if (entry->bytes != 0) Release(entry->bytes);
            }
            return true;
        } catch (...) {
            consumerStopped_ = true;
            Fail(std::current_exception());
            return false;
        }
    }

    // Marks the end of input; later Submits throw. Idempotent.
    void Close()
    {
        {
            std::lock_guard lock{mutex_};
            if (closed_) return;
            tasks_.emplace_back(std::nullopt);
            closed_ = true;
        }
        pushed_.notify_all();
        popped_.notify_all();
    }

    // After the consumer thread has ended: closes if needed, stops and joins the workers,
    // then rethrows the stored exception, if any.
    void Finalize()
    {
        Close();
        Shutdown();
        std::lock_guard lock{mutex_};
        if (exception_) std::rethrow_exception(exception_);
    }

    // The bound of each of the task and result queues.
    uint64_t Capacity() const noexcept { return capacity_; }

    // The bytes that tasks submitted and results not yet handled hold; 0 without a byte budget.
    uint64_t BytesHeld() const
    {
        std::lock_guard lock{mutex_};
        return bytesHeld_;
    }

    // Whether a failure has been stored.
    bool Failed() const
    {
        std::lock_guard lock{mutex_};
        return static_cast<bool>(exception_);
    }

private:
    struct Task
    {
        std::packaged_task<T()> run;
        uint64_t bytes = 0;
    };

    struct Pending
    {
        std::future<T> result;
        uint64_t bytes = 0;
    };

    bool BytesFit(uint64_t bytes) const noexcept
    {
        return byteBudget_ == 0 || bytesHeld_ == 0 || bytes <= byteBudget_ - std::min(bytesHeld_, byteBudget_);
    }

    // A handled result's bytes leave the budget; the producer may be waiting for them.
    void Release(uint64_t bytes)
    {
        {
            std::lock_guard lock{mutex_};
            bytesHeld_ -= bytes;
        }
        popped_.notify_all();
    }

    void WorkerLoop() noexcept
    {
        try {
            for (;;) {
                std::optional<std::packaged_task<T()>> task;
                {
                    std::unique_lock lock{mutex_};
                    pushed_.wait(lock, [this] { return done_ || (!tasks_.empty() && results_.size() < capacity_); });
                    if (done_) return;
                    if (tasks_.front()) {
                        task = std::move(tasks_.front()->run);
                        results_.emplace_back(Pending{task->get_future(), tasks_.front()->bytes});
                        tasks_.pop_front();
                    } else {
                        // The end marker stays at the head, so every worker meets it.
                        results_.emplace_back(std::nullopt);
                    }
                }
                popped_.notify_all();
                pushed_.notify_one();
                if (!task || done_) return;
                // The task's own exception lands in its future, not here.
                (*task)();
            }
        } catch (...) {
            Fail(std::current_exception());
        }
    }

    // Keeps the first failure, stops the workers and wakes every waiter.
    void Fail(std::exception_ptr failure) noexcept
    {
        {
            std::lock_guard lock{mutex_};
            if (!exception_) exception_ = std::move(failure);
            StopLocked();
        }
        WakeAll();
    }

    void StopLocked() noexcept { done_ = true; }

    void WakeAll() noexcept
    {
        popped_.notify_all();
        pushed_.notify_all();
    }

    void Shutdown() noexcept
    {
        {
            std::lock_guard lock{mutex_};
            StopLocked();
        }
        WakeAll();
        for (std::thread& thread : threads_) {
            if (thread.joinable()) thread.join();
        }
    }

    const uint64_t capacity_;
    const uint64_t byteBudget_;
    mutable std::mutex mutex_;
    std::condition_variable popped_;              // producer: room in tasks_; consumer: entries in results_
    std::condition_variable pushed_;              // workers: a task and room in results_
    std::deque<std::optional<Task>> tasks_;       // nullopt: end marker
    std::deque<std::optional<Pending>> results_;  // nullopt: a worker met the end
    std::exception_ptr exception_;
    uint64_t bytesHeld_ = 0;  // guarded by mutex_
    // Set under mutex_ so that no waiter misses it; read without it by a worker about to
    // run a task. Once set, workers take no further task.
    std::atomic<bool> done_{false};
    bool closed_ = false;  // guarded by mutex_
    std::atomic<bool> consumerStopped_{false};
    std::vector<std::thread> threads_;
};

}  // namespace Veskor::Parallel
