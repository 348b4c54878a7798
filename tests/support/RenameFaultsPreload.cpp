// The library RenameFaults.h preloads into a program a test runs (LD_PRELOAD): renames that
// fail as on a failing disk, and a stop at a chosen rename. Every call of rename, renameat and
// renameat2 counts, from 1. Besides: closes of chosen files that fail, a file system without
// nameless files (O_TMPFILE), a stop right after a chosen file is created, a stop just before a
// chosen open of a file for reading, a stop or a hold once a chosen file has been written to a
// chosen size, signals handed to the thread that waits for them only once the process asks that
// thread to settle, and allocations or threads that the system refuses from a chosen one on.
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> renames{0};

// Set by the rename TARNO_TEST_FAILING_ALLOCATIONS_AFTER_RENAME lists: every allocation after it
// fails.
std::atomic<bool> allocationsFailFromNowOn{false};

// Whether the process has queued a signal to one of its threads (pthread_sigqueue), as it does to
// have its watcher of signals settle.
std::atomic<bool> settleAsked{false};

// Whether `number` is in the comma-separated list of the variable `name`.
bool Listed(const char* name, long number)
{
    const char* list = std::getenv(name);
    while (list != nullptr && *list != '\0') {
        char* end = nullptr;
        const long listed = std::strtol(list, &end, 10);
        if (end == list) return false;
        if (listed == number) return true;
        list = *end == ',' ? end + 1 : end;
    }
    return false;
}

int Rename(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    const long number = ++renames;
    if (Listed("TARNO_TEST_STOP_AT_RENAME", number)) ::raise(SIGSTOP);
    if (Listed("TARNO_TEST_FAILING_RENAMES", number)) {
        errno = EIO;
        return -1;
    }
    const int renamed = static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
    if (renamed == 0 && Listed("TARNO_TEST_FAILING_ALLOCATIONS_AFTER_RENAME", number)) allocationsFailFromNowOn = true;
    return renamed;
}

// Whether the value of the variable `name` is set and part of `text`.
bool Mentions(const char* name, const char* text)
{
    const char* part = std::getenv(name);
    return part != nullptr && *part != '\0' && text != nullptr && std::strstr(text, part) != nullptr;
}

// The name the descriptor `fd` was opened under, as the system tells it; empty when it cannot.
bool NameOf(int fd, char* name, std::size_t size)
{
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, name, size - 1);
    if (length <= 0) return false;
    name[length] = '\0';
    return true;
}

// Descriptors of nameless files (O_TMPFILE) since linked to a name whose close is to fail: the
// system names such a file by its nameless entry for as long as it is open.
std::array<std::atomic<bool>, 4096> linkedToFail{};

// Per descriptor: the file it was last seen writing to, what it wrote there, and whether that file
// is the one a stop or hold at a written size watches (0: not known yet, 1: it is, -1: it is not).
// The file is told by its device and inode, since a descriptor number can be given another file
// without an open or close (dup2, as a shell's redirection does).
std::array<std::atomic<dev_t>, 4096> deviceOf{};
std::array<std::atomic<ino_t>, 4096> fileOf{};
std::array<std::atomic<std::uint64_t>, 4096> writtenTo{};
std::array<std::atomic<signed char>, 4096> watchedFile{};
std::atomic<bool> stoppedAtWritten{false};

bool Tracked(int fd) { return fd >= 0 && static_cast<std::size_t>(fd) < writtenTo.size(); }

// Makes what is known of `fd` that of the file it names now; false when the system cannot say.
bool Seen(int fd)
{
    struct stat file
    {};
    if (::fstat(fd, &file) != 0) return false;
    const bool sameDevice = deviceOf[fd].exchange(file.st_dev) == file.st_dev;
    if (fileOf[fd].exchange(file.st_ino) != file.st_ino || !sameDevice) {
        writtenTo[fd] = 0;
        watchedFile[fd] = 0;
    }
    return true;
}

// A stop or hold at a written size, from the variable `name` ("BYTES:PART").
struct WrittenMark
{
    std::uint64_t bytes = 0;
    const char* part = nullptr;  // nullptr: the variable is not set
    bool hold = false;
};

WrittenMark MarkOf(const char* name, bool hold)
{
    const char* value = std::getenv(name);
    if (value == nullptr) return {};
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(value, &end, 10);
    if (end == value || *end != ':' || end[1] == '\0') return {};
    return {bytes, end + 1, hold};
}

// The mark in force: a hold wins over a stop.
WrittenMark WrittenMarkSet()
{
    const WrittenMark hold = MarkOf("TARNO_TEST_HOLD_AT_WRITTEN", true);
    return hold.part != nullptr ? hold : MarkOf("TARNO_TEST_STOP_AT_WRITTEN", false);
}

// Whether `fd` names a file whose name holds `part`: asked of the system at its first write. A
// nameless file is marked when it is linked to such a name instead, since the system goes on
// naming it by its nameless entry.
bool Watched(int fd, const char* part)
{
    if (watchedFile[fd] == 0) {
        char name[4096];
        watchedFile[fd] = NameOf(fd, name, sizeof name) && std::strstr(name, part) != nullptr ? 1 : -1;
    }
    return watchedFile[fd] == 1;
}

// After `bytes` (at least 0) were written to `fd`: a stop marked there stops the program once; a
// hold keeps the writing thread here for good, so that the run can end only by a signal.
void Written(int fd, ssize_t bytes)
{
    const WrittenMark mark = WrittenMarkSet();
    if (bytes < 0 || !Tracked(fd) || mark.part == nullptr || !Seen(fd) || !Watched(fd, mark.part)) return;
    if ((writtenTo[fd] += static_cast<std::uint64_t>(bytes)) < mark.bytes) return;
    if (mark.hold) {
        for (;;) ::pause();
    }
    if (!stoppedAtWritten.exchange(true)) ::raise(SIGSTOP);
}

std::atomic<long> readOpens{0};

// Before an open for reading of `name` (open, openat or fopen): the program stops itself there
// when it is the one marked, "NUMBER:PART", the NUMBER-th such open (from 1) of a name that is
// PART or ends in "/PART".
void BeforeReading(const char* name)
{
    const char* value = std::getenv("TARNO_TEST_STOP_AT_OPEN");
    if (value == nullptr || name == nullptr) return;
    char* end = nullptr;
    const long number = std::strtol(value, &end, 10);
    if (end == value || *end != ':' || end[1] == '\0') return;
    const char* part = end + 1;
    const std::size_t length = std::strlen(name);
    const std::size_t partLength = std::strlen(part);
    const bool named = length == partLength ? std::strcmp(name, part) == 0
                                            : length > partLength && name[length - partLength - 1] == '/' &&
                                                  std::strcmp(name + length - partLength, part) == 0;
    if (named && ++readOpens == number) ::raise(SIGSTOP);
}

bool ForReading(int flags)
{
    return (flags & O_ACCMODE) == O_RDONLY && (flags & (O_CREAT | O_PATH | O_DIRECTORY)) == 0;
}

int Open(int folder, const char* name, int flags, mode_t mode)
{
    if (ForReading(flags)) BeforeReading(name);
    if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("TARNO_TEST_NO_NAMELESS_FILES") != nullptr) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const int fd = static_cast<int>(::syscall(SYS_openat, folder, name, flags, mode));
    if (fd >= 0 && (flags & O_CREAT) != 0 && Mentions("TARNO_TEST_STOP_AT_CREATE", name)) ::raise(SIGSTOP);
    return fd;
}

// The mode argument of an open that creates a file.
mode_t ModeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

// "FROM[:NUMBER[:COUNT]]" of the variable `name`: FROM 0 when it is not set, NUMBER `otherwise`
// and COUNT 0 (no end) when not given.
struct Threshold
{
    unsigned long from = 0;
    unsigned long number = 0;
    unsigned long count = 0;
};

Threshold ThresholdOf(const char* name, unsigned long otherwise)
{
    const char* value = std::getenv(name);
    if (value == nullptr) return {};
    char* end = nullptr;
    Threshold threshold{std::strtoul(value, &end, 10), otherwise, 0};
    if (end == value) return {};
    if (*end != ':') return threshold;
    threshold.number = std::strtoul(end + 1, &end, 10);
    if (*end == ':') threshold.count = std::strtoul(end + 1, nullptr, 10);
    return threshold;
}

// Read once, at the first allocation: the C library allocates before a program's own start.
std::atomic<bool> allocationsRead{false};
std::atomic<unsigned long> failingAllocationsFrom{0};
std::atomic<std::size_t> failingAllocationsOf{0};
std::atomic<unsigned long> failingAllocationsCount{0};
std::atomic<unsigned long> allocations{0};

// Whether the allocation of `bytes` is to fail: allocations of at least the chosen size are
// counted from 1, and from the chosen one on each fails, as under a limit that memory never
// comes back from, or only the chosen number of them, as where memory comes back.
[[maybe_unused]] bool AllocationFails(std::size_t bytes)
{
    if (allocationsFailFromNowOn.load(std::memory_order_relaxed)) {
        errno = ENOMEM;
        return true;
    }
    if (!allocationsRead.load(std::memory_order_acquire)) {
        const Threshold threshold = ThresholdOf("TARNO_TEST_FAILING_ALLOCATIONS", 0);
        failingAllocationsOf = threshold.number;
        failingAllocationsCount = threshold.count;
        failingAllocationsFrom = threshold.from;
        allocationsRead.store(true, std::memory_order_release);
    }
    const unsigned long from = failingAllocationsFrom.load(std::memory_order_relaxed);
    if (from == 0 || bytes < failingAllocationsOf.load(std::memory_order_relaxed)) return false;
    const unsigned long number = ++allocations;
    const unsigned long count = failingAllocationsCount.load(std::memory_order_relaxed);
    if (number < from || (count != 0 && number - from >= count)) return false;
    errno = ENOMEM;
    return true;
}

std::atomic<unsigned long> threads{0};

// With TARNO_TEST_COUNTED_THREADS naming a file, the program's thread creations are counted into it
// at its end.
__attribute__((destructor)) void WriteThreadCount()
{
    const char* const name = std::getenv("TARNO_TEST_COUNTED_THREADS");
    if (name == nullptr) return;
    if (FILE* const file = std::fopen(name, "w")) {
        std::fprintf(file, "%lu\n", threads.load());
        std::fclose(file);
    }
}

}  // namespace

extern "C" {

// The file is closed all the same, as the system closes it when close reports a failed write.
int close(int fd)
{
    char name[4096];
    const bool linked =
        fd >= 0 && static_cast<std::size_t>(fd) < linkedToFail.size() && linkedToFail[fd].exchange(false);
    const bool failing = linked || (std::getenv("TARNO_TEST_FAILING_CLOSE") != nullptr &&
                                    NameOf(fd, name, sizeof name) && Mentions("TARNO_TEST_FAILING_CLOSE", name));
    const int closed = static_cast<int>(::syscall(SYS_close, fd));
    if (!failing || closed != 0) return closed;
    errno = EIO;
    return -1;
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    const int linked = static_cast<int>(::syscall(SYS_linkat, fromFolder, from, toFolder, to, flags));
    int fd = -1;
    if (linked == 0 && std::sscanf(from, "/proc/self/fd/%d", &fd) == 1 && fd >= 0 &&
        static_cast<std::size_t>(fd) < linkedToFail.size() && Mentions("TARNO_TEST_FAILING_CLOSE", to)) {
        linkedToFail[fd] = true;
    }
    const WrittenMark mark = WrittenMarkSet();
    if (linked == 0 && Tracked(fd) && mark.part != nullptr && std::strstr(to, mark.part) != nullptr && Seen(fd)) {
        watchedFile[fd] = 1;
    }
    return linked;
}

int open(const char* name, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return Open(AT_FDCWD, name, flags, mode);
}

int openat(int folder, const char* name, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return Open(folder, name, flags, mode);
}

// The same calls under their other names.
int open64(const char* name, int flags, ...) __attribute__((alias("open")));
int openat64(int folder, const char* name, int flags, ...) __attribute__((alias("openat")));

// The C library opens the files of fopen (and so of C++ file streams) by its own inner calls.
FILE* fopen(const char* name, const char* mode)
{
    if (mode != nullptr && mode[0] == 'r' && std::strchr(mode, '+') == nullptr) BeforeReading(name);
    static const auto next = reinterpret_cast<FILE* (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "fopen"));
    return next(name, mode);
}

FILE* fopen64(const char* name, const char* mode) __attribute__((alias("fopen")));

ssize_t write(int fd, const void* data, size_t bytes)
{
    const auto written = static_cast<ssize_t>(::syscall(SYS_write, fd, data, bytes));
    Written(fd, written);
    return written;
}

ssize_t pwrite(int fd, const void* data, size_t bytes, off_t offset)
{
    const auto written = static_cast<ssize_t>(::syscall(SYS_pwrite64, fd, data, bytes, offset));
    Written(fd, written);
    return written;
}

ssize_t writev(int fd, const struct iovec* pieces, int count)
{
    const auto written = static_cast<ssize_t>(::syscall(SYS_writev, fd, pieces, count));
    Written(fd, written);
    return written;
}

ssize_t pwrite64(int fd, const void* data, size_t bytes, off_t offset) __attribute__((alias("pwrite")));

// A sanitizer's allocator serves a sanitized program (TARNO_PRELOAD_SANITIZED, set by the build):
// memory taken from the C library's would reach the sanitizer's free, which ThreadSanitizer stops
// on, so allocations are left alone there.
#ifndef TARNO_PRELOAD_SANITIZED
void* __libc_malloc(size_t bytes);
void* __libc_calloc(size_t count, size_t bytes);
void* __libc_realloc(void* block, size_t bytes);
void* __libc_memalign(size_t alignment, size_t bytes);

void* malloc(size_t bytes) { return AllocationFails(bytes) ? nullptr : __libc_malloc(bytes); }

void* calloc(size_t count, size_t bytes)
{
    return AllocationFails(count * bytes) ? nullptr : __libc_calloc(count, bytes);
}

void* realloc(void* block, size_t bytes)
{
    return block != nullptr && bytes == 0 ? __libc_realloc(block, bytes)
           : AllocationFails(bytes)       ? nullptr
                                          : __libc_realloc(block, bytes);
}

void* memalign(size_t alignment, size_t bytes)
{
    return AllocationFails(bytes) ? nullptr : __libc_memalign(alignment, bytes);
}

void* aligned_alloc(size_t alignment, size_t bytes) { return memalign(alignment, bytes); }

int posix_memalign(void** block, size_t alignment, size_t bytes)
{
    if (AllocationFails(bytes)) return ENOMEM;
    *block = __libc_memalign(alignment, bytes);
    return *block != nullptr ? 0 : ENOMEM;
}
#endif

// Thread creations count from 1, whoever makes them (the BAM library's too); from the chosen one on
// each fails with the chosen error number, the thread not made, or only the chosen count of them.
int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto create = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    const Threshold failing = ThresholdOf("TARNO_TEST_FAILING_THREADS", EAGAIN);
    const unsigned long number = ++threads;
    if (failing.from != 0 && number >= failing.from && (failing.count == 0 || number - failing.from < failing.count))
        return static_cast<int>(failing.number);
    return create(thread, attributes, start, argument);
}

int rename(const char* from, const char* to) { return Rename(AT_FDCWD, from, AT_FDCWD, to, 0); }

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    return Rename(fromFolder, from, toFolder, to, 0);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    return Rename(fromFolder, from, toFolder, to, flags);
}

// With TARNO_TEST_LATE_SIGNALS, a signal taken here from outside reaches the waiting thread only
// once the process has queued a signal of its own to one of its threads: that thread runs as late
// as the busiest machine lets it, however quiet this one is. The process's own queued signals pass.
int sigwaitinfo(const sigset_t* signals, siginfo_t* info)
{
    siginfo_t own{};
    siginfo_t* taken = info != nullptr ? info : &own;
    const auto signal = static_cast<int>(::syscall(SYS_rt_sigtimedwait, signals, taken, nullptr, _NSIG / 8));
    // As the C library tells it: a signal sent with tkill (raise) as one sent with kill.
    if (signal > 0 && taken->si_code == SI_TKILL) taken->si_code = SI_USER;
    if (signal <= 0 || std::getenv("TARNO_TEST_LATE_SIGNALS") == nullptr) return signal;
    if (taken->si_code == SI_QUEUE && taken->si_pid == ::getpid()) return signal;
    while (!settleAsked.load()) settleAsked.wait(false);
    return signal;
}

int pthread_sigqueue(pthread_t thread, int signal, const union sigval value)
{
    using Queue = int (*)(pthread_t, int, const union sigval);
    static const auto queue = reinterpret_cast<Queue>(::dlsym(RTLD_NEXT, "pthread_sigqueue"));
    settleAsked = true;
    settleAsked.notify_all();
    if (queue == nullptr) return ENOSYS;
    return queue(thread, signal, value);
}
}
