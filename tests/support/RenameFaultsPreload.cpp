// The library RenameFaults.h preloads into a program a test runs (LD_PRELOAD): renames that
// fail as on a failing disk, and a stop at a chosen rename. Every call of rename, renameat and
// renameat2 counts, from 1.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

std::atomic<long> renames{0};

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
    return static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) { return Rename(AT_FDCWD, from, AT_FDCWD, to, 0); }

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    return Rename(fromFolder, from, toFolder, to, 0);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    return Rename(fromFolder, from, toFolder, to, flags);
}
}
