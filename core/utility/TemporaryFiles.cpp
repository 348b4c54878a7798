#include "core/utility/TemporaryFiles.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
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

// A rename made under a TemporaryFilesLock, and how to take it back.
struct TemporaryMove
{
    std::string target;
    std::string backup;       // a hard link to what stood at the target, empty when nothing did
    bool restorable = false;  // false: what stood there could not be linked, and stays replaced
};

// All members under the mutex.
struct TemporaryRegistry
{
    // Recursive, so that a thread holding a TemporaryFilesLock renames and removes under it;
    // timed, for a process ending at a failed allocation in a thread that may hold it.
    std::recursive_timed_mutex mutex;
    std::vector<std::string> names;
    unsigned long counter = 0;
    int lockDepth = 0;                 // TemporaryFilesLocks held, one inside the other
    std::vector<TemporaryMove> moves;  // made under the outermost one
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

// Unlinks every registered name; the caller holds the lock and keeps it.
void UnlinkRegisteredNames(const TemporaryRegistry& registry)
{
    for (const std::string& name : registry.names) ::unlink(name.c_str());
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
        UnlinkRegisteredNames(registry);
        const auto which = static_cast<std::size_t>(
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

namespace {

// A hard link to what stands at `target`, under a fresh registered name; the move is not
// restorable when something stands there that cannot be linked.
TemporaryMove BackUpTarget(TemporaryRegistry& registry, const std::string& target)
{
    TemporaryMove move{target, {}, true};
    struct stat info
    {};
    if (::lstat(target.c_str(), &info) != 0) return move;
    const std::string prefix = TemporaryNamePrefix(target);
    registry.names.reserve(registry.names.size() + 1);
    for (int attempt = 0; attempt < kMaxTemporaryNameAttempts; ++attempt) {
        std::string name = prefix + std::to_string(registry.counter++);
        if (::link(target.c_str(), name.c_str()) == 0) {
            registry.names.push_back(name);
            move.backup = std::move(name);
            return move;
        }
        if (errno != EEXIST) break;
    }
    move.restorable = false;
    return move;
}

void RemoveBackup(TemporaryRegistry& registry, const TemporaryMove& move)
{
    if (move.backup.empty()) return;
    ::unlink(move.backup.c_str());
    ForgetTemporaryName(registry, move.backup);
}

// Puts back what stood at the targets before, newest rename first.
void TakeBackMoves(TemporaryRegistry& registry)
{
    for (auto move = registry.moves.rbegin(); move != registry.moves.rend(); ++move) {
        if (!move->backup.empty()) {
            if (::rename(move->backup.c_str(), move->target.c_str()) == 0) ForgetTemporaryName(registry, move->backup);
        } else if (move->restorable) {
            ::unlink(move->target.c_str());
        }
    }
    registry.moves.clear();
}

}  // namespace

bool MoveTemporaryFile(const std::string& name, const std::string& target)
{
    TemporaryRegistry& registry = TheRegistry();
    const std::lock_guard lock{registry.mutex};
    if (registry.lockDepth == 0) {
        if (::rename(name.c_str(), target.c_str()) != 0) return false;
        ForgetTemporaryName(registry, name);
        return true;
    }
    registry.moves.reserve(registry.moves.size() + 1);
    TemporaryMove move = BackUpTarget(registry, target);
    if (::rename(name.c_str(), target.c_str()) != 0) {
        const int error = errno;
        RemoveBackup(registry, move);
        errno = error;
        return false;
    }
    ForgetTemporaryName(registry, name);
    registry.moves.push_back(std::move(move));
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

void RemoveTemporaryFilesBeforeAbruptExit() noexcept
{
    TemporaryRegistry& registry = TheRegistry();
    if (registry.mutex.try_lock_for(std::chrono::seconds{1})) UnlinkRegisteredNames(registry);
}

TemporaryFilesLock::TemporaryFilesLock()
{
    TemporaryRegistry& registry = TheRegistry();
    registry.mutex.lock();
    ++registry.lockDepth;
}

TemporaryFilesLock::~TemporaryFilesLock()
{
    TemporaryRegistry& registry = TheRegistry();
    if (--registry.lockDepth == 0) {
        if (kept_) {
            for (const TemporaryMove& move : registry.moves) RemoveBackup(registry, move);
            registry.moves.clear();
        } else {
            TakeBackMoves(registry);
        }
    }
    registry.mutex.unlock();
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
