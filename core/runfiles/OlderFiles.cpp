#include "core/runfiles/OlderFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>

namespace Veskor::Utility {
namespace {

// A run replaces a few large files at most; any beyond are removed as unlink removes them.
constexpr std::size_t kMaxHeldFiles = 16;

// The descriptor of `name` when removing the name would free a large file, else -1. O_PATH holds
// the file as well as a descriptor open for reading would, and needs no right to read it.
int OpenIfFreedByRemoval(const std::string& name) noexcept
{
    const int fd = ::open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info
    {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
        static_cast<long long>(info.st_blocks) * 512 >= kHeldFileBytes) {
        return fd;
    }
    ::close(fd);
    return -1;
}

// The holder, a child of a process that may have other threads: system calls only. It takes every
// signal as a process without handlers would, none blocked (the parent's handlers clean up the
// parent's run, and its threads block the signals its watcher waits for), leaves the parent's
// working folder (which it would keep busy), closes every descriptor but the held files and its
// end of the pipe (a copy of the parent's lock file, pipe or socket would keep another process
// waiting for it; one of the pipe's other end would keep it waiting for ever), and ends when the
// parent closes the other end.
[[noreturn]] void HoldUntilNamesAreGone(std::array<int, kMaxHeldFiles + 1> keep, std::size_t kept, int readEnd,
                                        int writeEnd) noexcept
{
    struct sigaction byDefault
    {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &byDefault, nullptr);
    // Unblocked only once no handler of the parent's is left to run.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // One that cannot leave its folder holds the files all the same.
    [[maybe_unused]] const int moved = ::chdir("/");
    ::close(writeEnd);
    std::sort(keep.begin(), keep.begin() + static_cast<std::ptrdiff_t>(kept));
    unsigned first = 0;
    for (std::size_t i = 0; i < kept; ++i) {
        const auto fd = static_cast<unsigned>(keep[i]);
        if (fd > first) ::close_range(first, fd - 1, 0);
        first = fd + 1;
    }
    ::close_range(first, UINT_MAX, 0);
    char byte = 0;
    while (::read(readEnd, &byte, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
}

}  // namespace

bool DropCachedPages(const std::string& name) noexcept
{
    // Opened only when a regular file: opening a device can do something.
    struct stat info
    {};
    if (::lstat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // One that cannot be read keeps its pages.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    return true;
}

void RemoveOlderFiles(const std::vector<std::string>& names, std::span<int> errors) noexcept
{
    std::array<int, kMaxHeldFiles + 1> held{};
    std::size_t count = 0;
    for (const std::string& name : names) {
        if (count == kMaxHeldFiles) break;
        const int fd = OpenIfFreedByRemoval(name);
        if (fd >= 0) held[count++] = fd;
    }
    int pipe[2] = {-1, -1};
    if (count > 0 && ::pipe2(pipe, O_CLOEXEC) == 0) {
        held[count] = pipe[0];
        const pid_t holder = ::fork();
        if (holder == 0) HoldUntilNamesAreGone(held, count + 1, pipe[0], pipe[1]);
        // A holder is reaped as this process ends: a run removes its older files once.
        ::close(pipe[0]);
        if (holder < 0) {
            ::close(pipe[1]);
            pipe[1] = -1;
        }
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int error = ::unlink(names[i].c_str()) == 0 || errno == ENOENT ? 0 : errno;
        if (i < errors.size()) errors[i] = error;
    }
    for (std::size_t i = 0; i < count; ++i) ::close(held[i]);
    if (pipe[1] >= 0) ::close(pipe[1]);
}

}  // namespace Veskor::Utility
