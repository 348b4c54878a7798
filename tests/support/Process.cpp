/*
 * Starts a program in a forked child and collects what it writes. The child resets signals, sets
 * limits, directory and descriptors, then execs; a held child first blocks on a release pipe until
 * the parent closes its write end. Standard output and error share one pipe, drained by a reader
 * thread into output_, which Wait hands over only after joining that thread. Reap caches the wait
 * status once, so later calls never act on a reused process id.
 */
#include "tests/support/Process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace Veskor::TestSupport {
namespace {

// Between fork and exec only async-signal-safe calls: the test process may run other threads.
[[noreturn]] void StartProgram(const char* path, char* const* argv, char* const* envp, const ProcessOptions& options,
                               int releaseFd, int outputFd)
{
    // Held: read blocks until the parent's Release closes the write end and read returns 0; a
    // signal that interrupts it repeats the read.
    if (releaseFd >= 0) {
        char byte = 0;
        while (::read(releaseFd, &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(releaseFd);
    }
    struct sigaction defaults
    {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    // Every disposition goes back to default; the calls that fail for signals whose disposition
    // cannot change are ignored.
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.fileSizeLimit) {
        // Soft and hard limit alike, so the program cannot raise it again.
        const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    }
    if (options.addressSpaceLimit) {
        const rlimit limit{*options.addressSpaceLimit, *options.addressSpaceLimit};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
    }
    if (options.stackLimit) {
        rlimit limit{};
        if (::getrlimit(RLIMIT_STACK, &limit) != 0) ::_exit(127);
        // Only the soft limit changes here; a value above the hard limit makes setrlimit fail and
        // the child exit with 127.
        limit.rlim_cur = *options.stackLimit;
        if (::setrlimit(RLIMIT_STACK, &limit) != 0) ::_exit(127);
    }
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(127);
    const int input = options.standardInput >= 0 ? options.standardInput : ::open("/dev/null", O_RDONLY);
    // dup2 drops the close-on-exec flag on 1 and 2 only, so after exec the program holds just
    // these copies of the output pipe.
    if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(outputFd, 1) < 0 ||
        ::dup2(options.standardError >= 0 ? options.standardError : outputFd, 2) < 0) {
        ::_exit(127);
    }
    // Last: the test's own descriptors, closed on exec, count until then.
    if (options.descriptorLimit) {
        const rlimit limit{*options.descriptorLimit, *options.descriptorLimit};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(127);
    }
    ::execve(path, argv, envp);
    ::_exit(127);
}

}  // namespace

Process::Process(const std::vector<std::string>& arguments, ProcessOptions options)
{
    if (arguments.empty()) throw std::runtime_error{"no program to run"};
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The test's environment less the names the options set, then those.
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // The name keeps its '=': for "HOME=/x" it is "HOME=", which an option "HOME=/tmp" starts
        // with, so that entry is dropped, while "HOMEDIR=/y" does not match it.
        const std::string_view name{*entry, std::strcspn(*entry, "=") + 1};
        const auto set = [&](const std::string& added) { return added.starts_with(name); };
        if (std::none_of(options.environment.begin(), options.environment.end(), set)) envp.push_back(*entry);
    }
    for (const std::string& entry : options.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    int output[2] = {-1, -1};
    int release[2] = {-1, -1};
    if (::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error{"cannot make a pipe"};
    if (options.held && ::pipe2(release, O_CLOEXEC) != 0) {
        ::close(output[0]);
        ::close(output[1]);
        throw std::runtime_error{"cannot make a pipe"};
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        // The child drops the write end, else its own copy would keep the release read from ever
        // seeing end of file.
        if (release[1] >= 0) ::close(release[1]);
        StartProgram(argv[0], argv.data(), envp.data(), options, release[0], output[1]);
    }
    ::close(output[1]);
    if (release[0] >= 0) ::close(release[0]);
    releaseFd_ = release[1];
    if (pid_ < 0) {
        ::close(output[0]);
        if (releaseFd_ >= 0) ::close(releaseFd_);
        throw std::runtime_error{"cannot start " + arguments[0]};
    }
    reader_ = std::thread{[this, fd = output[0]] {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            output_.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(fd);
    }};
}

Process::~Process()
{
    // A program still running after its release is killed and reaped, so none is left as a zombie,
    // and the reader then ends with the pipe.
    Release();
    if (!Reap(false)) {
        ::kill(pid_, SIGKILL);
        Reap(true);
    }
    if (reader_.joinable()) reader_.join();
}

void Process::Release()
{
    if (releaseFd_ >= 0) ::close(releaseFd_);
    releaseFd_ = -1;
}

void Process::Signal(int signal) const
{
    // Once reaped the id may belong to another process, so nothing is sent.
    if (!ended_) ::kill(pid_, signal);
}

bool Process::Reap(bool block)
{
    if (ended_) return true;
    pid_t waited = 0;
    do {
        waited = ::waitpid(pid_, &status_, block ? 0 : WNOHANG);
    } while (waited < 0 && errno == EINTR);
    // WNOHANG gives 0 while the program runs, and waitpid gives -1 for a process that is no child;
    // only its own id marks the end.
    ended_ = waited == pid_;
    return ended_;
}

bool Process::Running() { return !Reap(false); }

ProcessResult Process::Wait(std::chrono::seconds timeout)
{
    // A held program is released first, else it would never start and would always run into the
    // timeout.
    Release();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool timedOut = false;
    while (!Reap(false)) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            Reap(true);
            timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
    // The join also waits for any process still holding the pipe's write end.
    reader_.join();
    ProcessResult result;
    if (WIFEXITED(status_)) result.exitCode = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
    result.output = output_;
    if (timedOut) result.output += "\n[killed after " + std::to_string(timeout.count()) + " s]\n";
    return result;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds{1});
    }
}

int WaitForChild(pid_t child, std::chrono::milliseconds timeout, bool* timedOut)
{
    int status = 0;
    const auto reaped = [&](int flags) {
        pid_t waited = 0;
        do {
            waited = ::waitpid(child, &status, flags);
        } while (waited < 0 && errno == EINTR);
        return waited;
    };
    bool late = false;
    pid_t waited = 0;
    // Each poll stores what waitpid said; -1 as well as the child's id ends the polling, so a pid
    // that is no child returns -1 at once.
    if (!WaitUntil([&] { return (waited = reaped(WNOHANG)) != 0; }, timeout)) {
        late = true;
        ::kill(child, SIGKILL);
        waited = reaped(0);
    }
    if (timedOut != nullptr) *timedOut = late;
    return waited == child ? status : -1;
}

int RunInChild(const std::function<int()>& body, std::chrono::milliseconds timeout)
{
    const pid_t child = ::fork();
    // _exit, so the forked copy runs no exit handlers and flushes none of the test's buffers.
    if (child == 0) ::_exit(body());
    return WaitForChild(child, timeout);
}

bool WaitUntilStopped(Process& run)
{
    bool stopped = false;
    WaitUntil([&] {
        if (!run.Running()) return true;
        std::ifstream stat{"/proc/" + std::to_string(run.Id()) + "/stat"};
        const std::string line{std::istreambuf_iterator<char>{stat}, {}};
        // For "1234 (tarno) T ..." the last ')' is found even when the name holds ')' or spaces,
        // and the state 'T' follows it after one space.
        const std::size_t name = line.rfind(')');  // the state follows the program's name
        return stopped = name != std::string::npos && line.compare(name, 3, ") T") == 0;
    });
    return stopped;
}

bool WaitsForALock(pid_t pid)
{
    std::ifstream locks{"/proc/locks"};
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields{line};
        std::string number;
        std::string arrow;
        fields >> number >> arrow;
        // A waiter's line reads like "1: -> POSIX ADVISORY WRITE 4321 ...": the arrow follows the
        // number, and the pid comes after the kind, advisory and access fields.
        if (arrow != "->") continue;
        std::string kind;
        std::string advisory;
        std::string access;
        pid_t holder = 0;
        fields >> kind >> advisory >> access >> holder;
        if (holder == pid) return true;
    }
    return false;
}

}  // namespace Veskor::TestSupport
