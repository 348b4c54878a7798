// Linked into every program of the project (tarno_program in cmake/TarnoTargets.cmake). A
// program started with standard input, output or error closed would otherwise give those numbers
// to the first files it opens, its outputs among them, and then write log lines and messages
// into them.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace {

// System calls made directly: this runs before any library has set itself up, a sanitizer that
// intercepts calls included.
long Open(const char* name, int flags) { return ::syscall(SYS_openat, AT_FDCWD, name, flags); }

void OpenClosedStandardDescriptors(int, char**, char**)
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::syscall(SYS_fcntl, fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is taken, and every lower one is open by now: it is fd.
        if (Open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) == fd) continue;
        // Without /dev/null (a bare chroot), a descriptor that fails every read and write.
        if (Open("/", O_PATH) == fd) continue;
        ::syscall(SYS_exit_group, 1);
    }
}

}  // namespace

// Before every constructor, those of the shared libraries included: nothing is opened earlier.
__attribute__((section(".preinit_array"),
               used)) void (*const kOpenClosedStandardDescriptors)(int, char**, char**) = OpenClosedStandardDescriptors;
