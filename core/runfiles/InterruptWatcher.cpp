#include "core/runfiles/InterruptWatcher.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "core/runfiles/TemporaryFiles.h"
#include "core/runfiles/TemporaryFilesLock.h"
#include "core/runfiles/TemporaryRegistry.h"
#include "core/utility/StringUtils.h"

namespace Veskor::Utility {
namespace {

// The signals that end a process by default: a run cleans up on each. SIGPIPE and SIGXFSZ are
// ignored instead (a failed write reports them).
struct FatalSignal
{
    int number;
    const char* name;
};

// Those that only come from outside the process (another process, a terminal, a timer): one
// thread waits for them.
const std::array<FatalSignal, 13> kFatalSignals{{{SIGHUP, "SIGHUP"},
                                                 {SIGINT, "SIGINT"},
                                                 {SIGQUIT, "SIGQUIT"},
                                                 {SIGTERM, "SIGTERM"},
                                                 {SIGUSR1, "SIGUSR1"},
                                                 {SIGUSR2, "SIGUSR2"},
                                                 {SIGALRM, "SIGALRM"},
                                                 {SIGVTALRM, "SIGVTALRM"},
                                                 {SIGPROF, "SIGPROF"},
                                                 {SIGXCPU, "SIGXCPU"},
                                                 {SIGIO, "SIGIO"},
                                                 {SIGPWR, "SIGPWR"},
                                                 {SIGSTKFLT, "SIGSTKFLT"}}};

// Those that a fault of the process itself raises too. Sent from outside (kill), they are
// handed to the waiting thread as the others; raised by the process (a crash, abort), they keep
// what they would do without it: after a fault nothing can be trusted to clean up.
const std::array<FatalSignal, 7> kFaultSignals{{{SIGILL, "SIGILL"},
                                                {SIGTRAP, "SIGTRAP"},
                                                {SIGABRT, "SIGABRT"},
                                                {SIGBUS, "SIGBUS"},
                                                {SIGFPE, "SIGFPE"},
                                                {SIGSEGV, "SIGSEGV"},
                                                {SIGSYS, "SIGSYS"}}};

// What the watcher and the fault signals' handlers share beside the registry. Its members are all
// trivially destroyed: it stays usable while the process exits.
struct WatcherState
{
    // Fault signals handed on to the watcher that it has not yet acted on: pending on the watcher's
    // thread, where no other thread can see them. Read without the lock.
    std::atomic<int> handedOn{0};
    // Set before the watcher starts.
    sigset_t watched{};
    bool started = false;
    // SettleInterrupts' requests, and the last the watcher answered: it answers between two
    // signals, so every signal it took before is acted on.
    std::atomic<unsigned> settleAsked{0};
    std::atomic<unsigned> settleAnswered{0};
    // Set before the signals' handlers are installed, read by them.
    pthread_t watcher{};
    std::array<struct sigaction, kFaultSignals.size()> previousFaultActions{};
};

// Signal handlers count on these.
static_assert(std::atomic<int>::is_always_lock_free);

WatcherState& TheWatcherState()
{
    static WatcherState state;
    return state;
}

std::string FatalSignalName(int signal)
{
    for (const FatalSignal& fatal : kFatalSignals) {
        if (fatal.number == signal) return fatal.name;
    }
    for (const FatalSignal& fatal : kFaultSignals) {
        if (fatal.number == signal) return fatal.name;
    }
    if (signal == SIGRTMAX) return "SIGRTMAX";
    if (signal >= SIGRTMIN && signal < SIGRTMAX) {
        return signal == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
    }
    return "signal " + std::to_string(signal);
}

// "<what> are removed", or which of them could not be, and why: the user must find them.
std::string RemovedOrLeft(const TemporaryRegistry& registry, const std::string& what)
{
    if (registry.leftBehind.empty()) return what + " are removed";
    // The first reason stands for every name that gives no other.
    const int first = registry.leftBehind.front().error;
    std::string left = what + " could not all be removed (" + std::strerror(first) + "); left:";
    const char* separator = " ";
    for (const FileLeftBehind& file : registry.leftBehind) {
        left += separator;
        if (file.error == first && file.kind != FileLeftBehind::Kind::OlderOutput) {
            left += EscapedText(file.name);
        } else {
            left += DescribeFileLeftBehind(file);
        }
        separator = ", ";
    }
    return left;
}

void WriteLine(const std::string& program, const char* level, const std::string& text)
{
    const std::string line = program + " " + level + ": '" + text + "'\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

// What the line of a signal that ends the run says of its files, after what it was.
std::string WhatIsLeft(const TemporaryRegistry& registry)
{
    if (!registry.takenBack) return "; " + RemovedOrLeft(registry, "this run's temporary files");
    if (registry.notPutBack.empty()) {
        return " while this run's outputs were moved into place; every one is taken back and " +
               RemovedOrLeft(registry, "this run's temporary files");
    }
    std::string left = " while this run's outputs were moved into place; they are taken back, but not all:";
    for (const NotPutBack& output : registry.notPutBack) {
        left += ' ';
        left += DescribeNotPutBack(output);
        left += ';';
    }
    return left + " " + RemovedOrLeft(registry, "this run's other temporary files");
}

bool IsFaultSignal(int signal)
{
    return std::any_of(kFaultSignals.begin(), kFaultSignals.end(),
                       [signal](const FatalSignal& fault) { return fault.number == signal; });
}
// One fault signal handed on is acted on. Never below 0: the same signal sent to the watcher's
// thread itself was never counted.
void TakeOneHandedOn(WatcherState& state)
{
    int handedOn = state.handedOn.load();
    while (handedOn > 0 && !state.handedOn.compare_exchange_weak(handedOn, handedOn - 1)) {
    }
}

// What SettleInterrupts sends the watcher's thread. A thread's own signals are taken before those
// pending on the process, and the lower numbers first: the last real-time signal comes after every
// other one sent to the watcher before it. Queued with a value of its own by this process while a
// request is open: a signal of that number from another process, or from this process's own kill,
// is what it would be without the requests. Only a sender that forges this process's id and the
// value, one that could as well kill it, passes for a request: its signal is dropped.
int SettleSignal() { return SIGRTMAX; }
constexpr int kSettleValue = 0x5e771e;

bool IsSettleRequest(int signal, const siginfo_t& info, const WatcherState& state)
{
    return signal == SettleSignal() && info.si_code == SI_QUEUE && info.si_pid == ::getpid() &&
           info.si_value.sival_int == kSettleValue && state.settleAnswered != state.settleAsked;
}

// Whether a signal the watcher takes is pending on the process: between its sending and the
// watcher's taking it, no other thread can see it.
bool WatchedPending(const WatcherState& state)
{
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    // One by one: under AddressSanitizer, sigisemptyset called a set holding signal 63 empty.
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&state.watched, signal) == 1 && sigismember(&pending, signal) == 1) return true;
    }
    return false;
}

// Runs on its own thread, the only one that ever receives the signals. It keeps the lock once
// it ends the process: nothing can be created, renamed or removed after the names are read.
// `signals` holds the watched ones and SettleSignal(), which may not be watched (ignored at start).
[[noreturn]] void WatchSignals(sigset_t signals, std::string program)
{
    WatcherState& state = TheWatcherState();
    for (;;) {
        siginfo_t info{};
        const int signal = ::sigwaitinfo(&signals, &info);
        if (signal < 0) continue;
        if (IsSettleRequest(signal, info, state)) {
            state.settleAnswered = state.settleAsked.load();
            state.settleAnswered.notify_all();
            continue;
        }
        if (sigismember(&state.watched, signal) != 1) continue;  // ignored at start, and stays so
        TemporaryRegistry& registry = TheRegistry();
        registry.waitingSignal = signal;  // first: a commit taken back now must leave the end to this thread
        const std::string interrupted = std::string{"interrupted by "} + FatalSignalName(signal);
        registry.mutex.lock();
        if (registry.outputsInPlace) {
            const std::string kept = interrupted +
                                     " once this run's outputs were all in place; they are kept and the "
                                     "run ends";
            if (registry.tellInterrupt) registry.tellInterrupt(false, kept);
            registry.mutex.unlock();
            WriteLine(program, "WARN", kept);
            if (IsFaultSignal(signal)) TakeOneHandedOn(state);
            registry.waitingSignal = 0;  // acted on: a commit taken back later ends the run itself
            continue;
        }
        UnlinkRegisteredNamesNotingFailures(registry);
        const std::string ended = interrupted + WhatIsLeft(registry);
        if (registry.tellInterrupt) registry.tellInterrupt(true, ended);
        WriteLine(program, "ERROR", ended);
        ::_exit(128 + signal);
    }
}

// A signal of kFaultSignals, in whichever thread it reaches (the watcher blocks them). Only what
// is safe in a signal handler.
void OnFaultSignal(int signal, siginfo_t* info, void*)
{
    const int error = errno;
    WatcherState& state = TheWatcherState();
    const bool sent = info->si_code == SI_USER || info->si_code == SI_QUEUE ||
                      (info->si_code == SI_TKILL && info->si_pid != ::getpid());
    if (sent) {
        ++state.handedOn;  // first: the run's end must wait for the watcher to act on it
        ::pthread_kill(state.watcher, signal);
    } else {
        // Raised by this process itself: what the signal did before the watcher came.
        for (std::size_t i = 0; i < kFaultSignals.size(); ++i) {
            if (kFaultSignals[i].number == signal) ::sigaction(signal, &state.previousFaultActions[i], nullptr);
        }
        // A faulting instruction faults again once this returns; anything else is raised again.
        const bool faultsAgain =
            info->si_code > 0 && (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL);
        if (!faultsAgain) ::raise(signal);
    }
    errno = error;
}

// Signal 32 is the C library's own, for cancelling threads: it refuses a handler for it and keeps
// it from being blocked, so the watcher cannot take it, and until a thread is first cancelled its
// default ends the process with nothing cleaned up or put back. The handler the C library installs
// then drops the signal when another process sends it, as it drops 33, its other own signal, from
// the first thread on. Cancelling one idle thread installs it.
void LetTheCLibraryHandleItsOwnSignals() noexcept
{
    pthread_t idle{};
    const auto wait = [](void*) -> void* {
        for (;;) ::pause();  // a cancellation point
    };
    if (::pthread_create(&idle, nullptr, wait, nullptr) != 0) return;
    ::pthread_cancel(idle);
    ::pthread_join(idle, nullptr);
}

}  // namespace

void SettleInterrupts() noexcept
{
    WatcherState& state = TheWatcherState();
    if (!state.started) return;
    for (;;) {
        // Pending on the process, a signal is the watcher's to take, whenever it runs next.
        while (WatchedPending(state)) std::this_thread::sleep_for(std::chrono::milliseconds{1});
        const unsigned ticket = ++state.settleAsked;
        union sigval value
        {};
        value.sival_int = kSettleValue;
        if (::pthread_sigqueue(state.watcher, SettleSignal(), value) != 0) return;
        for (unsigned answered = state.settleAnswered; answered < ticket; answered = state.settleAnswered) {
            state.settleAnswered.wait(answered);
        }
        // A fault signal handed on after the request: its own request follows it.
        if (state.handedOn == 0 && !WatchedPending(state)) return;
    }
}

void TellInterruptsTo(std::function<void(bool ends, const std::string& text)> tell)
{
    TemporaryRegistry& registry = TheRegistry();
    const std::lock_guard lock{registry.mutex};
    registry.tellInterrupt = std::move(tell);
}

void RemoveTemporaryFilesOnInterrupt(std::string_view program)
{
    LetTheCLibraryHandleItsOwnSignals();
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    // Ignored by whoever started the run (nohup, a background job): it stays ignored.
    const auto add = [](sigset_t& signals, int signal) {
        struct sigaction current
        {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_IGN) sigaddset(&signals, signal);
    };
    sigset_t outside;
    sigemptyset(&outside);
    for (const FatalSignal& fatal : kFatalSignals) add(outside, fatal.number);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) add(outside, signal);
    sigset_t faults;
    sigemptyset(&faults);
    for (const FatalSignal& fatal : kFaultSignals) add(faults, fatal.number);
    sigset_t all;
    sigorset(&all, &outside, &faults);

    WatcherState& state = TheWatcherState();
    state.watched = all;
    sigset_t taken = all;
    sigaddset(&taken, SettleSignal());
    // The watcher starts with all of them blocked; this thread, and every thread it starts later,
    // only with those that come from outside, so that a fault still reaches the thread it is in.
    sigset_t previous;
    if (::pthread_sigmask(SIG_BLOCK, &taken, &previous) != 0) return;
    try {
        std::thread watcher{WatchSignals, taken, std::string{program}};
        state.watcher = watcher.native_handle();
        watcher.detach();
    } catch (...) {
        // No watcher: the signals end the process as they would without one.
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return;
    }
    state.started = true;
    // At the normal end of the process: a signal sent before it is reported before it is gone.
    std::atexit(SettleInterrupts);
    sigorset(&previous, &previous, &outside);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    for (std::size_t i = 0; i < kFaultSignals.size(); ++i) {
        if (sigismember(&faults, kFaultSignals[i].number) != 1) continue;
        struct sigaction action
        {};
        action.sa_sigaction = OnFaultSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(kFaultSignals[i].number, &action, &state.previousFaultActions[i]);
    }
}

}  // namespace Veskor::Utility
