#include "core/utility/TemporaryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/utility/ErrorText.h"
#include "core/utility/OlderFiles.h"
#include "core/utility/StagedNames.h"
#include "core/utility/StringUtils.h"

namespace Veskor::Utility {
namespace {

// Counters past this many digits make longer names than TemporarySuffixLength promises; a run
// creates a few dozen temporary files.
constexpr std::size_t kTemporaryCounterDigits = 6;
// Entries skipped in a row before creation gives up: only someone planting names on purpose
// fills that many.
constexpr int kMaxTemporaryNameAttempts = 10000;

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

// What stood at one target of a TemporaryFilesLock, and how to put it back.
enum class Backup
{
    None,    // nothing stood there: taking back removes the new file
    Linked,  // a hard link to it under `backup`: taking back renames that onto the target
    Aside,   // it was renamed to `backup`: the target stays empty until the new file goes in
};

struct TemporaryMove
{
    std::string target;
    std::string backup;
    Backup kind = Backup::None;
    bool renamed = false;  // the new file is at the target
};

// A registered file of the run, and the descriptor that holds its lock (-1: none), closed once the
// name is renamed or removed.
struct RegisteredName
{
    std::string name;
    int lock = -1;
    FileLeftBehind::Kind kind = FileLeftBehind::Kind::Temporary;
    std::string output;  // Kind::OlderOutput: whose older file it is
};

// All members under the mutex.
struct TemporaryRegistry
{
    // Recursive, so that a thread holding a TemporaryFilesLock renames and removes under it;
    // timed, for a process ending at a failed allocation in a thread that may hold it.
    std::recursive_timed_mutex mutex;
    std::vector<RegisteredName> names;
    unsigned long counter = 0;
    int lockDepth = 0;                       // TemporaryFilesLocks held, one inside the other
    std::vector<TemporaryMove> moves;        // targets kept aside under the outermost one
    std::vector<std::string> olderFiles;     // room for the backups of `moves`, removed once kept
    std::vector<std::string> olderOutputs;   // the target of each of olderFiles
    std::vector<int> olderErrors;            // why each of olderFiles stays (0: removed)
    bool takenBack = false;                  // a lock ended by putting back what its renames replaced
    std::vector<NotPutBack> notPutBack;      // what the putting back left otherwise
    bool outputsInPlace = false;             // the run's outputs are in place: interrupts end nothing
    std::vector<FileLeftBehind> leftBehind;  // files of the run whose removal failed, each once
    std::function<void(bool, const std::string&)> tellInterrupt;  // TellInterruptsTo
    // A signal the watcher took and waits to act on; read without the lock.
    std::atomic<int> waitingSignal{0};
    // Fault signals handed on to the watcher that it has not yet acted on: pending on the watcher's
    // thread, where no other thread can see them. Read without the lock.
    std::atomic<int> handedOn{0};
    // Set before the watcher starts.
    sigset_t watched{};
    // Set before the signals' handlers are installed, read by them.
    pthread_t watcher{};
    std::array<struct sigaction, kFaultSignals.size()> previousFaultActions{};
};

// Signal handlers count on these.
static_assert(std::atomic<int>::is_always_lock_free);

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

// Room for one more name, so that a file once created is always registered.
void ReserveName(TemporaryRegistry& registry) { registry.names.reserve(registry.names.size() + 1); }

// Lets the name go, and its lock: the caller has just renamed or removed it (or it stays, noted).
void ForgetTemporaryName(TemporaryRegistry& registry, const std::string& name) noexcept
{
    const auto found = std::find_if(registry.names.begin(), registry.names.end(),
                                    [&](const RegisteredName& registered) { return registered.name == name; });
    if (found == registry.names.end()) return;
    if (found->lock >= 0) ::close(found->lock);
    registry.names.erase(found);
}

// A lock of this run on the open file `fd`, held as long as any descriptor of that open file
// lives: a run looking for files left by ended runs sees it (TemporariesOfEndedRuns). An open file
// description lock, so that no other lock of this process on the same file takes it over or lets
// it go. False when the file system cannot lock.
bool LockAsThisRuns(int fd, bool writable) noexcept
{
    struct flock lock
    {};
    lock.l_type = writable ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// A descriptor holding this run's lock on the regular file at `name`, opened before a name of the
// run is made for it (a hard link or a rename aside), so that the file is never without the lock
// under that name; -1 when it cannot be opened or locked (another user's file this one may neither
// read nor write). Never follows a link, never opens anything but a regular file.
int LockedBeforeNaming(const std::string& name) noexcept
{
    struct stat entry
    {};
    if (::lstat(name.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)) return -1;
    for (const int access : {O_RDONLY, O_WRONLY}) {
        const int fd = ::open(name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened
        {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == entry.st_dev &&
            opened.st_ino == entry.st_ino && LockAsThisRuns(fd, access == O_WRONLY)) {
            return fd;
        }
        ::close(fd);
        return -1;
    }
    return -1;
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

// A file of the run that could not be removed: it stays, and the run's last message names it,
// once (unless memory ran out). Leaves errno as it was.
void NoteLeftBehind(TemporaryRegistry& registry, const std::string& name, int error,
                    FileLeftBehind::Kind kind = FileLeftBehind::Kind::Temporary,
                    const std::string& output = {}) noexcept
{
    try {
        const bool noted = std::any_of(registry.leftBehind.begin(), registry.leftBehind.end(),
                                       [&](const FileLeftBehind& left) { return left.name == name; });
        if (!noted) registry.leftBehind.push_back({name, error, kind, output});
    } catch (...) {
    }
    errno = error;
}

void NoteLeftBehind(TemporaryRegistry& registry, const RegisteredName& registered, int error) noexcept
{
    NoteLeftBehind(registry, registered.name, error, registered.kind, registered.output);
}

// Unlinks every registered name; the caller holds the lock and keeps it. Allocates nothing.
void UnlinkRegisteredNames(const TemporaryRegistry& registry) noexcept
{
    for (const RegisteredName& registered : registry.names) ::unlink(registered.name.c_str());
}

// UnlinkRegisteredNames, noting each name whose removal failed.
void UnlinkRegisteredNamesNotingFailures(TemporaryRegistry& registry) noexcept
{
    for (const RegisteredName& registered : registry.names) {
        if (::unlink(registered.name.c_str()) != 0 && errno != ENOENT) NoteLeftBehind(registry, registered, errno);
    }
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
void TakeOneHandedOn(TemporaryRegistry& registry)
{
    int handedOn = registry.handedOn.load();
    while (handedOn > 0 && !registry.handedOn.compare_exchange_weak(handedOn, handedOn - 1)) {
    }
}

// Runs on its own thread, the only one that ever receives the signals. It keeps the lock once
// it ends the process: nothing can be created, renamed or removed after the names are read.
[[noreturn]] void WatchSignals(sigset_t signals, std::string program)
{
    for (;;) {
        int signal = 0;
        if (::sigwait(&signals, &signal) != 0) continue;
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
            if (IsFaultSignal(signal)) TakeOneHandedOn(registry);
            registry.waitingSignal = 0;  // last: the run's end waits for the line
            continue;
        }
        UnlinkRegisteredNamesNotingFailures(registry);
        const std::string ended = interrupted + WhatIsLeft(registry);
        if (registry.tellInterrupt) registry.tellInterrupt(true, ended);
        WriteLine(program, "ERROR", ended);
        ::_exit(128 + signal);
    }
}

// At the normal end of the process: a signal sent before it, which the watcher has taken or is
// yet to take (pending on the process, or handed on to the watcher), is reported before the
// process is gone (a second at most).
void WaitForTheWatcher() noexcept
{
    const TemporaryRegistry& registry = TheRegistry();
    for (int waited = 0; waited < 1000; ++waited) {
        sigset_t pending;
        sigemptyset(&pending);
        ::sigpending(&pending);
        sigandset(&pending, &pending, &registry.watched);
        if (registry.waitingSignal == 0 && registry.handedOn == 0 && sigisemptyset(&pending) == 1) return;
        std::this_thread::sleep_for(std::chrono::milliseconds{1});
    }
}

// A signal of kFaultSignals, in whichever thread it reaches (the watcher blocks them). Only what
// is safe in a signal handler.
void OnFaultSignal(int signal, siginfo_t* info, void*)
{
    const int error = errno;
    TemporaryRegistry& registry = TheRegistry();
    const bool sent = info->si_code == SI_USER || info->si_code == SI_QUEUE ||
                      (info->si_code == SI_TKILL && info->si_pid != ::getpid());
    if (sent) {
        ++registry.handedOn;  // first: the run's end must wait for the watcher to act on it
        ::pthread_kill(registry.watcher, signal);
    } else {
        // Raised by this process itself: what the signal did before the watcher came.
        for (std::size_t i = 0; i < kFaultSignals.size(); ++i) {
            if (kFaultSignals[i].number == signal) ::sigaction(signal, &registry.previousFaultActions[i], nullptr);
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

namespace {

// A new file at `name` (never through a link, never over an entry) and, in `lock`, a second
// descriptor of it that holds this run's lock. The file is made nameless in its folder and locked
// first, then linked to the name, so that no other run ever sees it unlocked; where the file system
// or a missing /proc allows no nameless file, it is made and locked under its staging name, then
// renamed to `name` (StagedNames.h). -1 with errno set when it cannot be made, or no descriptor is
// left for the lock.
int CreateLockedFile(const std::string& name, int access, mode_t mode, int& lock)
{
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    const auto held = [&](int fd) {
        lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (lock >= 0) {
            LockAsThisRuns(lock, true);  // a file system without locks: the file stays unlocked
            return true;
        }
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    };
    const int nameless = ::open(folder.c_str(), O_TMPFILE | access | O_CLOEXEC, mode);
    if (nameless >= 0) {
        if (!held(nameless)) return -1;
        std::array<char, 32> self{};
        std::snprintf(self.data(), self.size(), "/proc/self/fd/%d", nameless);
        if (::linkat(AT_FDCWD, self.data(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return nameless;
        const int error = errno;
        ::close(nameless);
        ::close(lock);
        lock = -1;
        errno = error;
        if (error == EEXIST) return -1;
    }
    const std::string staging = StagingName(name);
    const int fd = ::open(staging.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    if (held(fd)) {
        if (RenameWithoutReplacing(staging, name)) return fd;
        const int error = errno;
        ::close(fd);
        ::close(lock);
        lock = -1;
        ::unlink(staging.c_str());
        errno = error;
        return -1;
    }
    const int error = errno;
    ::unlink(staging.c_str());
    errno = error;
    return -1;
}

}  // namespace

CreatedTemporaryFile CreateTemporaryFile(const std::string& stem, int access, mode_t mode)
{
    const std::string prefix = TemporaryNamePrefix(stem);
    TemporaryRegistry& registry = TheRegistry();
    const std::lock_guard lock{registry.mutex};
    ReserveName(registry);
    for (int attempt = 0; attempt < kMaxTemporaryNameAttempts; ++attempt) {
        std::string name = prefix + std::to_string(registry.counter++);
        int held = -1;
        const int fd = CreateLockedFile(name, access, mode, held);
        if (fd >= 0) {
            registry.names.push_back({name, held, FileLeftBehind::Kind::Temporary, {}});
            return {std::move(name), fd};
        }
        // O_NOFOLLOW reports a link as ELOOP only without O_EXCL; with it, any entry is EEXIST.
        if (errno != EEXIST) return {std::move(name), -1};
    }
    return {prefix, -1};
}

namespace {

// A fresh registered name beside `target` made by `make` (link or rename from the target onto
// it); empty with errno set when every name tried failed.
template <typename Make>
std::string TakeBackupName(TemporaryRegistry& registry, const std::string& target, Make make)
{
    const std::string prefix = TemporaryNamePrefix(target);
    ReserveName(registry);
    // Locked before it has the new name: from the first moment on, it is a live run's.
    int lock = LockedBeforeNaming(target);
    int error = EEXIST;
    for (int attempt = 0; attempt < kMaxTemporaryNameAttempts; ++attempt) {
        std::string name = prefix + std::to_string(registry.counter++);
        // A rename aside would replace an entry at the name: only one that is surely free.
        struct stat taken
        {};
        if (::lstat(name.c_str(), &taken) == 0) continue;
        if (make(name, lock) == 0) {
            registry.names.push_back({name, lock, FileLeftBehind::Kind::OlderOutput, target});
            return name;
        }
        if (errno != EEXIST) {
            error = errno;
            break;
        }
    }
    if (lock >= 0) ::close(lock);
    errno = error;
    return {};
}

// A hard link to `target` at `name`, made under its staging name and locked through it first:
// where each hard link has a lock of its own, the lock taken through the target is not seen through
// the new name. `lock` then becomes the lock taken through the new name. 0, or -1 with errno set.
int LinkLocked(const std::string& target, const std::string& name, int& lock)
{
    const std::string staging = StagingName(name);
    if (::link(target.c_str(), staging.c_str()) != 0) return -1;
    const int through = LockedBeforeNaming(staging);
    if (through >= 0) {
        if (lock >= 0) ::close(lock);
        lock = through;
    }
    if (RenameWithoutReplacing(staging, name)) return 0;
    const int error = errno;
    ::unlink(staging.c_str());
    errno = error;
    return -1;
}

// Keeps aside what stands at `target`: a hard link to it (the name itself, as a link does not
// follow a symbolic link), else the file itself renamed aside. False with errno set when neither
// can be made; nothing is changed then.
bool BackUpTarget(TemporaryRegistry& registry, const std::string& target, TemporaryMove& move)
{
    move = TemporaryMove{target, {}, Backup::None, false};
    struct stat info
    {};
    if (::lstat(target.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR;
    move.backup = TakeBackupName(registry, target,
                                 [&](const std::string& name, int& lock) { return LinkLocked(target, name, lock); });
    if (!move.backup.empty()) {
        move.kind = Backup::Linked;
        return true;
    }
    // A folder renamed aside would be replaced by a file, and never removed again.
    if (S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return false;
    }
    move.backup = TakeBackupName(registry, target,
                                 [&](const std::string& name, int&) { return ::rename(target.c_str(), name.c_str()); });
    if (move.backup.empty()) return false;
    move.kind = Backup::Aside;
    return true;
}

// The backup of a target that was never replaced: the older file still stands at the target too.
void RemoveBackup(TemporaryRegistry& registry, const TemporaryMove& move) noexcept
{
    if (move.kind == Backup::None) return;
    if (::unlink(move.backup.c_str()) != 0 && errno != ENOENT) {
        NoteLeftBehind(registry, move.backup, errno, FileLeftBehind::Kind::OlderOutput, move.target);
    }
    ForgetTemporaryName(registry, move.backup);
}

// Puts back what stood at each target before, newest first; returns whether anything had
// changed. A target where that fails is listed in notPutBack (room for it was made with the
// move), and an older file left aside is forgotten, so that nothing ever removes it.
bool TakeBackMoves(TemporaryRegistry& registry) noexcept
{
    bool changed = false;
    for (auto move = registry.moves.rbegin(); move != registry.moves.rend(); ++move) {
        changed = changed || move->renamed || move->kind == Backup::Aside;
        if (!move->renamed && move->kind != Backup::Aside) {
            RemoveBackup(registry, *move);
        } else if (move->kind != Backup::None) {
            const bool putBack = ::rename(move->backup.c_str(), move->target.c_str()) == 0;
            ForgetTemporaryName(registry, move->backup);
            if (!putBack) {
                registry.notPutBack.push_back({std::move(move->target), std::move(move->backup), !move->renamed});
            }
        } else if (::unlink(move->target.c_str()) != 0 && errno != ENOENT) {
            registry.notPutBack.push_back({std::move(move->target), {}, false});
        }
    }
    registry.moves.clear();
    return changed;
}

// Room for one more move, and for its target in notPutBack.
void ReserveMoves(TemporaryRegistry& registry, std::size_t more)
{
    registry.moves.reserve(registry.moves.size() + more);
    registry.notPutBack.reserve(registry.notPutBack.size() + registry.moves.capacity());
    registry.olderFiles.reserve(registry.moves.capacity());
    registry.olderOutputs.reserve(registry.moves.capacity());
    registry.olderErrors.reserve(registry.moves.capacity());
    registry.leftBehind.reserve(registry.leftBehind.size() + registry.moves.capacity());
}

TemporaryMove* PreparedMove(TemporaryRegistry& registry, const std::string& target)
{
    for (TemporaryMove& move : registry.moves) {
        if (!move.renamed && move.target == target) return &move;
    }
    return nullptr;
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
    TemporaryMove* move = PreparedMove(registry, target);
    if (move == nullptr) {
        ReserveMoves(registry, 1);
        TemporaryMove backup;
        if (!BackUpTarget(registry, target, backup)) return false;
        move = &registry.moves.emplace_back(std::move(backup));
    }
    if (::rename(name.c_str(), target.c_str()) != 0) return false;  // taken back with the group
    ForgetTemporaryName(registry, name);
    move->renamed = true;
    return true;
}

bool RemoveTemporaryFile(const std::string& name) noexcept
{
    TemporaryRegistry& registry = TheRegistry();
    const std::lock_guard lock{registry.mutex};
    struct stat info
    {};
    bool removed = false;
    if (::lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        removed = ::unlink(name.c_str()) == 0;
        if (!removed && errno != ENOENT) {
            const auto found = std::find_if(registry.names.begin(), registry.names.end(),
                                            [&](const RegisteredName& registered) { return registered.name == name; });
            if (found != registry.names.end()) {
                NoteLeftBehind(registry, *found, errno);
            } else {
                NoteLeftBehind(registry, name, errno);
            }
        }
    }
    ForgetTemporaryName(registry, name);
    return removed;
}

bool RegisterRunFileIf(const std::string& name, const std::function<bool()>& stillOurs)
{
    TemporaryRegistry& registry = TheRegistry();
    const std::lock_guard lock{registry.mutex};
    ReserveName(registry);
    RegisteredName registered{name, -1, FileLeftBehind::Kind::RunFile, {}};  // nothing left to fail once ours
    if (!stillOurs()) return false;
    registry.names.push_back(std::move(registered));
    return true;
}

void ForgetRunFile(const std::string& name, const std::function<bool()>& remove) noexcept
{
    TemporaryRegistry& registry = TheRegistry();
    const std::lock_guard lock{registry.mutex};
    ForgetTemporaryName(registry, name);
    if (!remove() && errno != ENOENT) NoteLeftBehind(registry, name, errno, FileLeftBehind::Kind::RunFile);
}

std::vector<FileLeftBehind> FilesLeftBehind()
{
    TemporaryRegistry& registry = TheRegistry();
    const std::lock_guard lock{registry.mutex};
    return registry.leftBehind;
}

std::string DescribeFileLeftBehind(const FileLeftBehind& file)
{
    std::string reason = std::strerror(file.error);
    if (file.kind == FileLeftBehind::Kind::OlderOutput) {
        reason = "the older file of " + EscapedText(file.output) + "; " + reason;
    }
    return EscapedText(file.name) + " (" + reason + ")";
}

std::string WithFilesLeftBehind(std::string message)
{
    const std::vector<FileLeftBehind> left = FilesLeftBehind();
    if (left.empty()) return message;
    ErrorText lines = ErrorText::Headless("");
    for (const FileLeftBehind& file : left) {
        std::string key = std::string{"not removed ("} + std::strerror(file.error) + ")";
        if (file.kind == FileLeftBehind::Kind::OlderOutput) key += ", the older file of " + EscapedText(file.output);
        lines.Name(key, file.name);
    }
    return message + lines.Text();
}

bool IsFailingFileSystem(int error) { return error == EROFS || error == EIO || error == EUCLEAN; }

void RemoveTemporaryFilesBeforeAbruptExit() noexcept
{
    TemporaryRegistry& registry = TheRegistry();
    if (!registry.mutex.try_lock_for(std::chrono::seconds{1})) return;
    // This thread's own group, half renamed: an older file kept aside is one of the names.
    if (registry.lockDepth > 0) TakeBackMoves(registry);
    UnlinkRegisteredNames(registry);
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
            for (TemporaryMove& move : registry.moves) {
                if (move.kind == Backup::None) continue;
                if (!move.renamed && move.kind == Backup::Aside) {
                    // Kept aside, never replaced.
                    if (::rename(move.backup.c_str(), move.target.c_str()) != 0) {
                        NoteLeftBehind(registry, move.backup, errno, FileLeftBehind::Kind::OlderOutput, move.target);
                    }
                    ForgetTemporaryName(registry, move.backup);
                } else {
                    registry.olderFiles.push_back(move.backup);
                    registry.olderOutputs.push_back(move.target);
                    registry.olderErrors.push_back(0);
                }
            }
            RemoveOlderFiles(registry.olderFiles, registry.olderErrors);
            for (std::size_t i = 0; i < registry.olderFiles.size(); ++i) {
                if (registry.olderErrors[i] != 0) {
                    NoteLeftBehind(registry, registry.olderFiles[i], registry.olderErrors[i],
                                   FileLeftBehind::Kind::OlderOutput, registry.olderOutputs[i]);
                }
                // Its lock goes only now: until its name was gone, it was a live run's file.
                ForgetTemporaryName(registry, registry.olderFiles[i]);
            }
            registry.olderFiles.clear();
            registry.olderOutputs.clear();
            registry.olderErrors.clear();
            registry.moves.clear();
            if (runOutputs_) registry.outputsInPlace = true;
        } else {
            TakeBack();
        }
        if (takenBack_ && registry.waitingSignal != 0) {
            // The watcher ends the process with 128 + n as soon as it has the lock: this thread
            // must not go on to end it otherwise (exit 1 for the failed set) first.
            registry.mutex.unlock();
            for (;;) ::pause();
        }
    }
    registry.mutex.unlock();
}

std::vector<NotPutBack> TemporaryFilesLock::TakeBack()
{
    TemporaryRegistry& registry = TheRegistry();
    const std::size_t before = registry.notPutBack.size();
    if (TakeBackMoves(registry)) {
        registry.takenBack = true;
        takenBack_ = true;
    }
    return {registry.notPutBack.begin() + static_cast<std::ptrdiff_t>(before), registry.notPutBack.end()};
}

std::size_t TemporaryFilesLock::PrepareBackups(const std::vector<std::string>& targets)
{
    TemporaryRegistry& registry = TheRegistry();
    ReserveMoves(registry, targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (PreparedMove(registry, targets[i]) != nullptr) continue;
        TemporaryMove move;
        if (!BackUpTarget(registry, targets[i], move)) return i;
        registry.moves.push_back(std::move(move));
    }
    return targets.size();
}

std::string DescribeNotPutBack(const NotPutBack& output)
{
    const std::string target = EscapedText(output.target);
    if (output.olderFile.empty()) return target + " holds this run's file, where there was none";
    return target + (output.missing ? " is missing" : " holds this run's file") + ", its older file is now " +
           EscapedText(output.olderFile);
}

namespace {

// The process number in an entry named "<stem>.tmp-<pid>-<n>", with `stem` set; 0 for any other.
pid_t TemporaryOwner(const std::string& entry, std::string& stem)
{
    const std::size_t mark = entry.rfind(".tmp-");
    if (mark == std::string::npos) return 0;
    const std::string_view rest = std::string_view{entry}.substr(mark + 5);
    const std::size_t dash = rest.find('-');
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.size() <= 9 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dash == std::string_view::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) return 0;
    stem = entry.substr(0, mark);
    return static_cast<pid_t>(std::stol(std::string{rest.substr(0, dash)}));
}

// Whether the regular file at `name` is locked by no process: no live run holds it. One this
// user cannot open may be a live run's, and never counts; opening follows no link and opens
// nothing but a regular file (a pipe would wait for a writer, a device may do something).
bool HeldByNoRun(const std::string& name)
{
    struct stat entry
    {};
    if (::lstat(name.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)) return false;
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened
    {};
    struct flock lock
    {};
    lock.l_type = F_WRLCK;  // any lock, shared or not, would keep it from being taken
    lock.l_whence = SEEK_SET;
    const bool free = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == entry.st_dev &&
                      opened.st_ino == entry.st_ino && ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_UNLCK;
    ::close(fd);
    return free;
}

}  // namespace

std::vector<std::string> TemporariesOfEndedRuns(const std::vector<std::string>& outputs)
{
    std::vector<std::pair<std::string, std::string>> named;  // (folder, file name) of each output
    for (const std::string& output : outputs) {
        const std::size_t slash = output.rfind('/');
        named.emplace_back(slash == std::string::npos ? "" : output.substr(0, slash + 1),
                           slash == std::string::npos ? output : output.substr(slash + 1));
    }
    std::vector<std::string> folders;
    for (const auto& [folder, file] : named) {
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    std::vector<std::string> found;
    for (const std::string& folder : folders) {
        DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
        if (listing == nullptr) continue;
        while (const dirent* entry = ::readdir(listing)) {
            std::string stem;
            const pid_t owner = TemporaryOwner(entry->d_name, stem);
            // An output's own temporary files, and those of the scratch files named after it.
            const bool ours = owner > 0 && std::any_of(named.begin(), named.end(), [&](const auto& output) {
                                  return output.first == folder && stem.starts_with(output.second) &&
                                         (stem.size() == output.second.size() || stem[output.second.size()] == '.');
                              });
            if (ours && HeldByNoRun(folder + entry->d_name)) found.push_back(folder + entry->d_name);
        }
        ::closedir(listing);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::size_t TemporarySuffixLength() { return TemporaryNamePrefix("").size() + kTemporaryCounterDigits; }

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

    TemporaryRegistry& registry = TheRegistry();
    registry.watched = all;
    // The watcher starts with all of them blocked; this thread, and every thread it starts later,
    // only with those that come from outside, so that a fault still reaches the thread it is in.
    sigset_t previous;
    if (::pthread_sigmask(SIG_BLOCK, &all, &previous) != 0) return;
    try {
        std::thread watcher{WatchSignals, all, std::string{program}};
        registry.watcher = watcher.native_handle();
        watcher.detach();
    } catch (...) {
        // No watcher: the signals end the process as they would without one.
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return;
    }
    std::atexit(WaitForTheWatcher);
    sigorset(&previous, &previous, &outside);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    for (std::size_t i = 0; i < kFaultSignals.size(); ++i) {
        if (sigismember(&faults, kFaultSignals[i].number) != 1) continue;
        struct sigaction action
        {};
        action.sa_sigaction = OnFaultSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(kFaultSignals[i].number, &action, &registry.previousFaultActions[i]);
    }
}

}  // namespace Veskor::Utility
