#include "core/runfiles/FolderLocks.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/runfiles/OutputErrors.h"
#include "core/runfiles/TemporaryFiles.h"
#include "core/utility/FileKind.h"

namespace Veskor::Utility {
namespace {

// The lock file of every output folder: held while a run renames into the folder, then removed.
constexpr const char* kFolderLockFile = ".tarno.lock";

// Opens the folder's lock file, creating it when missing: never through a link, never a pipe or
// device, and readable by every user whatever the umask (all a lock needs), so that another
// user's run into the same folder can take it too. -1 with errno set when it cannot be had.
int OpenLockFile(int folder)
{
    for (;;) {
        // Looked at first: opening a device can do something.
        struct stat entry
        {};
        if (::fstatat(folder, kFolderLockFile, &entry, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(entry.st_mode)) {
            errno = S_ISDIR(entry.st_mode) ? EISDIR : EINVAL;
            return -1;
        }
        int fd = ::openat(folder, kFolderLockFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::openat(folder, kFolderLockFile, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0444);
            if (fd < 0 && errno == EEXIST) continue;  // another run made it first
            if (fd >= 0) ::fchmod(fd, 0444);
        }
        if (fd < 0) return -1;
        struct stat info
        {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
        ::close(fd);
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
}

// The message of a folder whose lock file this run cannot open. Where something stands there it
// says what, and that it must go (naming who may remove it in a folder with the sticky bit): that
// says more than the system's reason, which is given only for a file.
std::string LockFileErrorText(int folder, const std::string& name, int error)
{
    struct stat info
    {};
    if (::fstatat(folder, kFolderLockFile, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return OutputErrorText("could not lock the output folder, so another run could rename into it at the same time",
                               name, error);
    }
    std::string what = FileKindAt(name);
    if (S_ISREG(info.st_mode)) {
        what = "a file this user may not open";
    } else if (S_ISLNK(info.st_mode)) {
        what += ", which no run follows";
    } else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        what += ", which no run opens";
    } else {
        what += ", which no run can lock";
    }
    std::string who;
    struct stat folderInfo
    {};
    if (::fstat(folder, &folderInfo) == 0 && (folderInfo.st_mode & S_ISVTX) != 0 && info.st_uid != ::geteuid()) {
        who = " by its owner (user " + std::to_string(info.st_uid) +
              "), the folder's owner or root, as the folder has the sticky bit,";
    }
    return OutputErrorText("could not lock the output folder: its lock file is " + what + "; it must be removed" + who +
                               " before this user's runs can write into this folder",
                           name, S_ISREG(info.st_mode) ? error : 0);
}

// The folder part of an output name ("" for the working folder), as the lock is taken in it.
std::string FolderOf(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? "" : target.substr(0, slash + 1);
}

// Whether the folder's lock file name still leads to the file open as `fd`: the run that held it
// before may have removed it, and a third made a new one, while this run waited for its lock.
bool StillNamed(int folder, int fd)
{
    struct stat named
    {};
    struct stat held
    {};
    return ::fstatat(folder, kFolderLockFile, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

}  // namespace

FolderLocks::FolderLocks(const std::vector<std::string>& targets,
                         const std::function<void(const std::string&)>& waiting)
{
    std::vector<std::tuple<dev_t, ino_t, std::string>> folders;
    for (const std::string& target : targets) {
        std::string folder = FolderOf(target);
        struct stat info
        {};
        if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) continue;  // its rename fails and says why
        folders.emplace_back(info.st_dev, info.st_ino, std::move(folder));
    }
    std::sort(folders.begin(), folders.end());
    held_.reserve(folders.size());
    try {
        for (std::size_t i = 0; i < folders.size(); ++i) {
            const auto& [device, inode, folder] = folders[i];
            if (i > 0 && std::get<0>(folders[i - 1]) == device && std::get<1>(folders[i - 1]) == inode) continue;
            Lock(folder, waiting);
        }
    } catch (...) {
        Release();
        throw;
    }
}

void FolderLocks::Lock(const std::string& folder, const std::function<void(const std::string&)>& waiting)
{
    std::string name = folder + kFolderLockFile;
    const int path = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (path < 0) return;  // gone since: its rename fails and reports why
    bool told = false;
    for (;;) {
        const int fd = OpenLockFile(path);
        if (fd < 0) {
            const int error = errno;
            std::string message = LockFileErrorText(path, name, error);
            ::close(path);
            throw std::runtime_error{message};
        }
        int locked = ::flock(fd, LOCK_EX | LOCK_NB);
        if (locked != 0 && errno == EWOULDBLOCK) {
            // Anyone who may write into the folder can hold it for ever: the user must learn why
            // the run stands still.
            if (!told && waiting) waiting(name);
            told = true;
            while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
        }
        // Where the file system cannot lock (ENOLCK, EOPNOTSUPP on some network file systems)
        // the set is renamed without the lock.
        const bool ours = RegisterRunFileIf(name, [&] { return StillNamed(path, fd); });
        if (ours || locked != 0) {
            held_.push_back({path, fd, std::move(name)});
            return;
        }
        ::close(fd);  // a newer lock file stands at the name: that one is taken
    }
}

void FolderLocks::Release() noexcept
{
    for (auto held = held_.rbegin(); held != held_.rend(); ++held) {
        ForgetRunFile(held->name, [&] {
            return !StillNamed(held->folder, held->fd) || ::unlinkat(held->folder, kFolderLockFile, 0) == 0;
        });
        ::close(held->fd);
        ::close(held->folder);
    }
    held_.clear();
}

void RefuseUnusableLockFiles(const std::vector<std::string>& outputs)
{
    std::vector<std::string> folders;
    for (const std::string& output : outputs) {
        std::string folder = FolderOf(output);
        if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
        folders.push_back(folder);
        const int path = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (path < 0) continue;  // creating the output says why
        // Opened, never locked or created: the lock is taken only while the run renames.
        struct stat entry
        {};
        int error = 0;
        if (::fstatat(path, kFolderLockFile, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            error = 0;  // none yet, or a folder this user cannot search: creating the output says why
        } else if (!S_ISREG(entry.st_mode)) {
            error = EINVAL;
        } else {
            const int fd = ::openat(path, kFolderLockFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) error = errno == ENOENT ? 0 : errno;
            if (fd >= 0) ::close(fd);
        }
        if (error == 0) {
            ::close(path);
            continue;
        }
        std::string message = LockFileErrorText(path, folder + kFolderLockFile, error);
        ::close(path);
        throw std::runtime_error{message};
    }
}

}  // namespace Veskor::Utility
