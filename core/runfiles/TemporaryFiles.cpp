#include "core/runfiles/TemporaryFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/runfiles/GroupMoves.h"
#include "core/runfiles/StagedNames.h"
#include "core/runfiles/TemporaryRegistry.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::Utility {
namespace {

// Counters past this many digits make longer names than TemporarySuffixLength promises; a run
// creates a few dozen temporary files.
constexpr std::size_t kTemporaryCounterDigits = 6;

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

bool MoveTemporaryFile(const std::string& name, const std::string& target)
{
    TemporaryRegistry& registry = TheRegistry();
    const std::lock_guard lock{registry.mutex};
    if (registry.lockDepth > 0) return MoveInGroup(registry, name, target);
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

bool OutputsKept() noexcept { return TheRegistry().outputsInPlace.load(); }

bool OutputsKeptDespite(const std::exception& failure) noexcept
{
    return OutputsKept() && dynamic_cast<const RenamesMayNotSurvive*>(&failure) == nullptr;
}

std::string OutputsKeptText(const std::string& message) { return message + kOutputsKeptWords; }

void RemoveTemporaryFilesBeforeAbruptExit() noexcept
{
    TemporaryRegistry& registry = TheRegistry();
    if (!registry.mutex.try_lock_for(std::chrono::seconds{1})) return;
    // This thread's own group, half renamed: an older file kept aside is one of the names.
    if (registry.lockDepth > 0) TakeBackMoves(registry);
    UnlinkRegisteredNames(registry);
}

std::size_t TemporarySuffixLength() { return TemporaryNamePrefix("").size() + kTemporaryCounterDigits; }

}  // namespace Veskor::Utility
