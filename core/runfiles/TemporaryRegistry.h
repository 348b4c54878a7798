#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/runfiles/TemporaryFiles.h"
#include "core/runfiles/TemporaryFilesLock.h"

namespace Veskor::Utility {

// Internal to core/runfiles: the registry of the run's files, which the temporary files, the
// commit group and the interrupt watcher all read and change under its one lock.

// Entries skipped in a row before creation gives up: only someone planting names on purpose
// fills that many.
constexpr int kMaxTemporaryNameAttempts = 10000;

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
    int lockDepth = 0;                      // TemporaryFilesLocks held, one inside the other
    std::vector<TemporaryMove> moves;       // targets kept aside under the outermost one
    std::vector<std::string> olderFiles;    // room for the backups of `moves`, removed once kept
    std::vector<std::string> olderOutputs;  // the target of each of olderFiles
    std::vector<int> olderErrors;           // why each of olderFiles stays (0: removed)
    bool takenBack = false;                 // a lock ended by putting back what its renames replaced
    std::vector<NotPutBack> notPutBack;     // what the putting back left otherwise
    // The run's outputs are in place for good: interrupts and failures end nothing. Also read
    // without the lock, by a thread whose allocation failed.
    std::atomic<bool> outputsInPlace{false};
    std::vector<FileLeftBehind> leftBehind;                       // files of the run whose removal failed, each once
    std::function<void(bool, const std::string&)> tellInterrupt;  // TellInterruptsTo
    // A signal the watcher took and waits to act on; read without the lock.
    std::atomic<int> waitingSignal{0};
};

// Never destroyed: the watcher thread may still take the lock while the process exits.
TemporaryRegistry& TheRegistry();

// "<stem>.tmp-<pid>-": a temporary name of this process, before its counter.
std::string TemporaryNamePrefix(const std::string& stem);

// Room for one more name, so that a file once created is always registered.
void ReserveName(TemporaryRegistry& registry);

// Lets the name go, and its lock: the caller has just renamed or removed it (or it stays, noted).
void ForgetTemporaryName(TemporaryRegistry& registry, const std::string& name) noexcept;

// A lock of this run on the open file `fd`, held as long as any descriptor of that open file
// lives: a run looking for files left by ended runs sees it (TemporariesOfEndedRuns). An open file
// description lock, so that no other lock of this process on the same file takes it over or lets
// it go. False when the file system cannot lock.
bool LockAsThisRuns(int fd, bool writable) noexcept;

// A file of the run that could not be removed: it stays, and the run's last message names it,
// once (unless memory ran out). Leaves errno as it was.
void NoteLeftBehind(TemporaryRegistry& registry, const std::string& name, int error,
                    FileLeftBehind::Kind kind = FileLeftBehind::Kind::Temporary,
                    const std::string& output = {}) noexcept;
void NoteLeftBehind(TemporaryRegistry& registry, const RegisteredName& registered, int error) noexcept;

// Unlinks every registered name; the caller holds the lock and keeps it. Allocates nothing.
void UnlinkRegisteredNames(const TemporaryRegistry& registry) noexcept;

// UnlinkRegisteredNames, noting each name whose removal failed.
void UnlinkRegisteredNamesNotingFailures(TemporaryRegistry& registry) noexcept;

}  // namespace Veskor::Utility
