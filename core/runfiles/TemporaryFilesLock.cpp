#include "core/runfiles/TemporaryFilesLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "core/runfiles/GroupMoves.h"
#include "core/runfiles/OlderFiles.h"
#include "core/runfiles/StagedNames.h"
#include "core/runfiles/TemporaryRegistry.h"
#include "core/utility/StringUtils.h"

namespace Veskor::Utility {
namespace {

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

bool MoveInGroup(TemporaryRegistry& registry, const std::string& name, const std::string& target)
{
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

TemporaryFilesLock::TemporaryFilesLock()
{
    TemporaryRegistry& registry = TheRegistry();
    registry.mutex.lock();
    ++registry.lockDepth;
}

void TemporaryFilesLock::KeepAsRunOutputs()
{
    kept_ = true;
    runOutputs_ = true;
    TemporaryRegistry& registry = TheRegistry();
    if (registry.lockDepth == 1) registry.outputsInPlace = true;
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

}  // namespace Veskor::Utility
