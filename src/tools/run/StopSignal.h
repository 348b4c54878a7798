#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Veskor::Deconcat {

// The running flag a writer thread shares with its progress thread. The progress thread sleeps
// through it, so that dropping the flag wakes it at once instead of at the end of its sleep: a
// writer that waits for its progress thread then waits for no sleep of it.
class StopSignal
{
public:
    bool Running() const { return running_.load(); }

    void Stop()
    {
        {
            std::lock_guard guard{mutex_};
            running_ = false;
        }
        stopped_.notify_all();
    }

    // Sleeps for `duration`, or less when the flag drops.
    void SleepFor(std::chrono::milliseconds duration) const
    {
        std::unique_lock lock{mutex_};
        stopped_.wait_for(lock, duration, [this] { return !running_.load(); });
    }

private:
    std::atomic<bool> running_{true};
    mutable std::mutex mutex_;
    mutable std::condition_variable stopped_;
};

}  // namespace Veskor::Deconcat
