/*
 * Runs code and commands as an unprivileged user id. Commands get a setpriv prefix that sets the
 * real and effective ids and clears the groups. Reachability is checked by running test -x as that
 * user, and programs are copied into a folder every user can enter. RunInChildUnableToFork forks a
 * child that drops its ids, sets a zero process limit and confirms it with a probe fork before it
 * runs the body. When the child cannot get that far, it sends its reason back over a pipe.
 */
#include "tests/support/Unprivileged.h"

#include <poll.h>

#include <chrono>

#include "tests/support/Process.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/support/Command.h"

namespace Veskor::TestSupport {
namespace {

constexpr uid_t kUnprivilegedId = 65534;

// Why this process, in `folder`, cannot be made one that starts no process; nullptr once it is.
const char* WhyNotUnableToFork(const std::filesystem::path& folder)
{
    if (::chdir(folder.c_str()) != 0) return "cannot enter the folder";
    // setgroups and setgid come before setuid, because once the user id is dropped the process can
    // no longer change its groups or group id.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 || ::setuid(kUnprivilegedId) != 0)) {
        return "cannot become the unprivileged user (uid 65534)";
    }
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0) return "cannot set a process limit";
    // A probe fork tests whether the limit holds. If the fork fails, the child is ready and
    // nullptr is returned; if a child was made, it is reaped and the limit is reported as not
    // binding.
    const pid_t probe = ::fork();
    if (probe == 0) ::_exit(0);
    if (probe < 0) return nullptr;
    ::waitpid(probe, nullptr, 0);
    return "a process limit does not hold this user (it may have CAP_SYS_RESOURCE or CAP_SYS_ADMIN)";
}

}  // namespace

std::vector<std::string> AsUnprivilegedUser(std::vector<std::string> arguments)
{
    // The "--" ends setpriv's own options, so arguments that start with a dash go to the program.
    arguments.insert(arguments.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    return arguments;
}

std::string AsUnprivilegedUser(const std::string& command)
{
    std::string line;
    // Each word is quoted separately, so that sh gets `command` as the single argument after -c.
    for (const std::string& word : AsUnprivilegedUser({"sh", "-c", command})) {
        if (!line.empty()) line += ' ';
        line += ShellQuoted(word);
    }
    return line;
}

std::string WhyUnprivilegedUserCannotReach(const std::vector<std::string>& paths)
{
    // Asked of the system itself, as that user: folder modes on the way, ACLs and mount options
    // all count.
    for (const std::string& path : paths) {
        const CommandResult check = RunShell(AsUnprivilegedUser("test -x " + ShellQuoted(path)));
        // Exit code 1 from test means the check itself failed. Any other code, such as setpriv
        // failing, is reported with its standard error.
        if (check.exitCode == 0) continue;
        return "the unprivileged user (uid 65534) cannot reach " + path +
               (check.exitCode == 1 ? std::string{": a folder on its way is closed to it"} : ": " + check.err);
    }
    return {};
}

UnprivilegedCopies::UnprivilegedCopies(const std::vector<std::string>& files)
{
    namespace fs = std::filesystem;
    constexpr fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
    // mkdtemp makes the folder open only to its owner, so the other users need read and search
    // added here as well.
    fs::permissions(folder_.Path(), open);
    for (const std::string& file : files) {
        const fs::path copy = Of(file);
        // Copies are named by file name alone, so a second file with the same name from another
        // folder is refused instead of overwriting the first.
        if (fs::exists(copy)) throw std::runtime_error{"two files to copy share the name of " + copy.string()};
        fs::copy_file(file, copy);
        fs::permissions(copy, open);
    }
}

std::string UnprivilegedCopies::Of(const std::string& file) const
{
    return (folder_.Path() / std::filesystem::path{file}.filename()).string();
}

UnableToForkResult RunInChildUnableToFork(const std::filesystem::path& folder, const std::function<int()>& body)
{
    // As root, the folder is given to the user the child becomes, so that its chdir and writes
    // succeed.
    if (::geteuid() == 0 && ::chown(folder.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) {
        return {"cannot give " + folder.string() + " to the unprivileged user: " + std::strerror(errno)};
    }
    int pipe[2] = {-1, -1};
    if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error{"cannot make a pipe"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        const char* why = WhyNotUnableToFork(folder);
        if (why != nullptr) {
            if (::write(pipe[1], why, std::strlen(why)) < 0) ::_exit(1);
            ::_exit(0);
        }
        ::close(pipe[1]);
        ::_exit(body());
    }
    ::close(pipe[1]);
    if (child < 0) {
        ::close(pipe[0]);
        throw std::runtime_error{"cannot start a child process"};
    }
    // `cannot` gathers the pipe's bytes until end of file. End of file comes when the child closes
    // its write end before running the body, or when it exits. An empty text therefore means the
    // body ran.
    UnableToForkResult result;
    char buffer[256];
    for (pollfd ready{pipe[0], POLLIN, 0};;) {
        // A child that neither writes nor ends is killed below, once the deadline has passed.
        const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kTestDeadline);
        // A poll result other than 1 (a timeout or an error) stops reading; a read interrupted by
        // a signal is retried.
        if (::poll(&ready, 1, static_cast<int>(limit.count())) != 1) break;
        const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
        if (got > 0) {
            result.cannot.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipe[0]);
    // The child is waited for in every case, so `status` is filled even when a reason was sent.
    result.status = WaitForChild(child);
    return result;
}

}  // namespace Veskor::TestSupport
