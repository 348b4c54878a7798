#include "core/utility/TemporaryFiles.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

namespace Veskor::Utility {
namespace {

// Counters past this many digits make longer names than TemporarySuffixLength promises; a run
// creates a few dozen temporary files.
constexpr std::size_t kTemporaryCounterDigits = 6;
// Entries skipped in a row before creation gives up: only someone planting names on purpose
// fills that many.
constexpr int kMaxTemporaryNameAttempts = 10000;

struct TemporaryRegistry
{
    std::mutex mutex;
    std::vector<std::string> names;
    unsigned long counter = 0;  // under the mutex
};

// Never destroyed: the watcher thread may still take the lock while the process exits.
TemporaryRegistry& TheRegistry()
{
    union Storage
    {
        Storage() : registry{} {}
        ~Storage() {}
        TemporaryRegistry registry;
    };
    static Storage storage;
    return storage.registry;
}

std::string TemporaryNamePrefix(const std::string& stem) { return stem + ".tmp-" + std::to_string(::getpid()) + "-"; }

void ForgetTemporaryName(TemporaryRegistry& registry, const std::string& name)
{
    const auto found = std::find(registry.names.begin(), registry.names.end(), name);
    if (found != registry.names.end()) registry.names.erase(found);
}

const std::array<int, 3> kInterruptSignals{SIGINT, SIGTERM, SIGHUP};

const char* InterruptSignalName(int signal)
{
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        default: return "SIGHUP";
    }
}

// Runs on its own thread, the only one that ever receives the interrupts. It keeps the lock once
// it has it: nothing can be created, renamed or removed after the names are read.
[[noreturn]] void WatchInterrupts(sigset_t signals, std::array<std::string, 3> messages)
{
    for (;;) {
        int signal = 0;
        if (::sigwait(&signals, &signal) != 0) continue;
        TemporaryRegistry& registry = TheRegistry();
        registry.mutex.lock();
        for (const std::string& name : registry.names) ::unlink(name.c_str());
        const std::size_t which = static_cast<std::size_t>(
            std::find(kInterruptSignals.begin(), kInterruptSignals.end(), signal) - kInterruptSignals.begin());
        const std::string& message = messages[std::min(which, messages.size() - 1)];
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message.data(), message.size());
        ::_exit(128 + signal);
    }
}

}  // namespace

CreatedTemporaryFile CreateTemporaryFile(const std::string& stem, int access, mode_t mode)
{
    const std::string prefix = TemporaryNamePrefix(stem);
    TemporaryRegistry& registry = TheRegistry();
    const std::lock_guard lock{registry.mutex};
    // Room first, so that a file once created is always registered.
    registry.names.reserve(registry.names.size() + 1);
    for (int attempt = 0; attempt < kMaxTemporaryNameAttempts; ++attempt) {
        std::string name = prefix + std::to_string(registry.counter++);
        const int fd = ::open(name.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            registry.names.push_back(name);
            return {std::move(name), fd};
        }
        // O_NOFOLLOW reports a link as ELOOP only without O_EXCL; with it, any entry is EEXIST.
        if (errno != EEXIST) return {std::move(name), -1};
    }
    return {prefix, -1};
}

std::string ReserveTemporaryName(const std::string& stem)
{
    const std::string prefix = TemporaryNamePrefix(stem);
    TemporaryRegistry& registry = TheRegistry();
    const std::lock_guard lock{registry.mutex};
    registry.names.reserve(registry.names.size() + 1);
    for (;;) {
        std::string name = prefix + std::to_string(registry.counter++);
        struct stat info
        {};
        // Only an entry that is there counts: an lstat that fails for another reason fails the
        // same way for every candidate, and the caller's open of the name then reports it.
        if (::lstat(name.c_str(), &info) == 0) continue;
        registry.names.push_back(name);
        return name;
    }
}

bool MoveTemporaryFile(const std::string& name, const std::string& target)
{
    TemporaryRegistry& registry = TheRegistry();
    const std::lock_guard lock{registry.mutex};
    if (::rename(name.c_str(), target.c_str()) != 0) return false;
    ForgetTemporaryName(registry, name);
    return true;
}

bool RemoveTemporaryFile(const std::string& name) noexcept
{
    TemporaryRegistry& registry = TheRegistry();
    const std::lock_guard lock{registry.mutex};
    struct stat info
    {};
    const bool removed = ::lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(name.c_str()) == 0;
    ForgetTemporaryName(registry, name);
    return removed;
}

std::size_t TemporarySuffixLength() { return TemporaryNamePrefix("").size() + kTemporaryCounterDigits; }

void RemoveTemporaryFilesOnInterrupt(std::string_view program)
{
    std::signal(SIGXFSZ, SIG_IGN);

    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : kInterruptSignals) sigaddset(&signals, signal);
    std::array<std::string, 3> messages;
    for (std::size_t i = 0; i < kInterruptSignals.size(); ++i) {
        messages[i] = std::string{program} + " ERROR: 'interrupted by " + InterruptSignalName(kInterruptSignals[i]) +
                      "; this run's temporary files are removed'\n";
    }
    TheRegistry();
    if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
    try {
        std::thread{WatchInterrupts, signals, std::move(messages)}.detach();
    } catch (...) {
        // No watcher: the signals end the process as they would without one.
        ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    }
}

}  // namespace Veskor::Utility
