#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Veskor::TestSupport {

// How Process starts a program.
struct ProcessOptions
{
    std::string directory;                             // where it runs; empty: the test's own folder
    std::optional<std::uint64_t> fileSizeLimit;        // bytes any file it writes may reach (RLIMIT_FSIZE)
    bool held = false;                                 // the program starts only at Release()
    int standardError = -1;                            // a descriptor for standard error instead of the pipe
    std::vector<std::string> environment{};            // "NAME=value" entries set beside the test's own
    std::optional<std::uint64_t> descriptorLimit{};    // descriptors it may hold open (RLIMIT_NOFILE)
    std::optional<std::uint64_t> addressSpaceLimit{};  // bytes of address space (RLIMIT_AS, ulimit -v)
    std::optional<std::uint64_t> stackLimit{};         // bytes of a stack, and a thread's by default (ulimit -s)
    int standardInput = -1;                            // a descriptor for standard input instead of none
};

// How a program ended.
struct ProcessResult
{
    int exitCode = -1;   // -1 when a signal ended it
    int signal = 0;      // the signal that ended it, 0 when it exited
    std::string output;  // standard output and error together, in the order written
};

// A program running beside the test. It starts with standard input empty (or the options'
// descriptor) and every signal at its default disposition and unblocked, whatever the test process
// has set (a test that ignores a signal must not hide that the program dies of it), and writes
// standard output and error into one pipe, which a file size limit does not cut. A program still
// running on destruction is killed.
class Process
{
public:
    // `arguments[0]` is the program's path. Throws std::runtime_error when it cannot start.
    explicit Process(const std::vector<std::string>& arguments, ProcessOptions options = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The process id, the program's once it runs: a held process has it before it starts, so a
    // test can prepare files named after it.
    pid_t Id() const { return pid_; }
    // Starts the program of a held process.
    void Release();
    void Signal(int signal) const;
    // Whether it has not ended yet.
    bool Running();
    // Waits for the end; after `timeout` the program is killed, and the output says so.
    ProcessResult Wait(std::chrono::seconds timeout = std::chrono::seconds{120});

private:
    bool Reap(bool block);

    pid_t pid_ = -1;
    int releaseFd_ = -1;
    int status_ = 0;
    bool ended_ = false;
    std::string output_;
    std::thread reader_;
};

// How long a test waits for anything at most before it fails: far beyond what a working program
// takes, and short of the suite's own timeout, so that a hang fails its test instead.
inline constexpr std::chrono::seconds kTestDeadline{120};

// Asks `done` every millisecond until it says true (true) or `timeout` has passed (false).
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kTestDeadline);

// The wait status of the child `child` once it ends; after `timeout` it is killed (SIGKILL) and
// reaped, and `timedOut` (when given) says so. -1 when it is no child of the test.
int WaitForChild(pid_t child, std::chrono::milliseconds timeout = kTestDeadline, bool* timedOut = nullptr);

// Runs `body` in a child process of the test (a fork, so with the test's memory and descriptors)
// and returns its wait status; the child ends with what `body` returns, or is killed after
// `timeout`.
int RunInChild(const std::function<int()>& body, std::chrono::milliseconds timeout = kTestDeadline);

// Waits until `run` is stopped (SIGSTOP) and says so: false when it ended first or did not stop
// within kTestDeadline.
bool WaitUntilStopped(Process& run);

// Whether the process `pid` waits for a file lock now (the kernel's list of locks marks a waiter
// with "->").
bool WaitsForALock(pid_t pid);

}  // namespace Veskor::TestSupport
