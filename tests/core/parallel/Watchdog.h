#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace Veskor::Testing {

// Ends the test process when a scope is still running after `limit`, so that a deadlock
// fails the run instead of hanging it. Not a timing check: the limit is far above any
// normal running time.
class Watchdog
{
public:
    explicit Watchdog(std::string what, std::chrono::seconds limit = std::chrono::seconds{60})
        : what_{std::move(what)}
        , thread_{[this, limit] { Watch(limit); }}
    {}

    ~Watchdog()
    {
        {
            std::lock_guard lock{mutex_};
            finished_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    void Watch(std::chrono::seconds limit)
    {
        std::unique_lock lock{mutex_};
        if (!wake_.wait_for(lock, limit, [this] { return finished_; })) {
            std::fprintf(stderr, "watchdog: '%s' did not finish, assuming a deadlock\n", what_.c_str());
            std::fflush(stderr);
            std::_Exit(3);
        }
    }

    std::string what_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace Veskor::Testing
