#include "tests/support/Threads.h"

#include <gtest/gtest.h>

#include "tests/support/Process.h"

#include <sys/syscall.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace Veskor::TestSupport {
namespace {

// Each thread's switch count (voluntary and forced together), or nothing when a thread other than
// the caller is not asleep.
std::optional<std::map<std::string, long>> SleepingThreads()
{
    const std::string self = std::to_string(::syscall(SYS_gettid));
    std::map<std::string, long> switches;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator{"/proc/self/task", error}) {
        const std::string tid = entry.path().filename().string();
        if (tid == self) continue;
        std::ifstream status{entry.path() / "status"};
        long count = 0;
        bool asleep = false;
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("State:")) asleep = line.find("(sleeping)") != std::string::npos;
            if (line.find("ctxt_switches:") != std::string::npos) count += std::stol(line.substr(line.find(':') + 1));
        }
        // A thread gone meanwhile reads as nothing and is looked at again.
        if (!asleep) return std::nullopt;
        switches[tid] = count;
    }
    if (error) return std::nullopt;
    return switches;
}

}  // namespace

std::set<pid_t> ThreadIds()
{
    std::set<pid_t> ids;
    for (const auto& entry : std::filesystem::directory_iterator{"/proc/self/task"})
        ids.insert(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    return ids;
}

std::set<pid_t> RunningThreads(const std::set<pid_t>& threads)
{
    // The kernel's flag of a task in its exit (PF_EXITING), in the ninth field of its stat line.
    constexpr unsigned long kExiting = 0x4;
    std::set<pid_t> running;
    for (const pid_t thread : threads) {
        std::ifstream stat{"/proc/self/task/" + std::to_string(thread) + "/stat"};
        const std::string line{std::istreambuf_iterator<char>{stat}, {}};
        const std::size_t name = line.rfind(')');  // the fields follow the thread's name
        if (name == std::string::npos) continue;   // gone
        std::istringstream fields{line.substr(name + 1)};
        std::string skipped;
        for (int field = 3; field < 9; ++field) fields >> skipped;
        unsigned long flags = 0;
        if (!(fields >> flags) || (flags & kExiting) == 0) running.insert(thread);
    }
    return running;
}

void WaitUntilOtherThreadsSleep()
{
    std::optional<std::map<std::string, long>> previous;
    const bool asleep = WaitUntil([&] {
        std::optional<std::map<std::string, long>> current = SleepingThreads();
        // Asleep at both looks without a switch between them: asleep all along, all at once.
        if (current && previous && *current == *previous) return true;
        previous = std::move(current);
        return false;
    });
    if (!asleep) ADD_FAILURE() << "the other threads never all slept at once";
}

FinishInReverse::FinishInReverse(int tasks, int group) : group_{group}, finished_(static_cast<std::size_t>(tasks))
{
    for (std::promise<void>& finished : finished_) waits_.push_back(finished.get_future().share());
}

void FinishInReverse::Finish(int index)
{
    const auto next = static_cast<std::size_t>(index) + 1;
    if (next < finished_.size() && (index + 1) % group_ != 0) waits_[next].wait();
    finished_[static_cast<std::size_t>(index)].set_value();
}

void WaitUntilSignalTaken(int signal)
{
    const bool taken = WaitUntil([signal] {
        sigset_t pending;
        return ::sigpending(&pending) != 0 || sigismember(&pending, signal) != 1;
    });
    if (!taken) ADD_FAILURE() << "signal " << signal << " was never taken";
}

}  // namespace Veskor::TestSupport
