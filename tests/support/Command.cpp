/*
 * Runs a program for a test and captures its output. RunCommandIn spawns it without a shell
 * through posix_spawnp, with standard input from /dev/null and standard output and error sent to
 * two files in a temporary folder. It waits up to kTestDeadline through WaitForChild, then reads
 * both files back into a CommandResult. RunCommand and RunShell both build on it, and ShellQuoted
 * makes one sh word for RunShell's command lines.
 */
#include "tests/support/Command.h"

#include "tests/support/Process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <cerrno>

#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace Veskor::TestSupport {

CommandResult RunCommand(const std::vector<std::string>& arguments) { return RunCommandIn({}, arguments); }

CommandResult RunCommandIn(const std::string& directory, const std::vector<std::string>& arguments)
{
    CommandResult result;
    // No program to run: the result keeps exit code -1 and empty output.
    if (arguments.empty()) return result;
    const TempDir capture;
    const std::string outPath = capture.File("out");
    const std::string errPath = capture.File("err");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The file actions run in the child in the order added, so the capture files are opened before
    // the child changes folder. The parent's working folder is not changed.
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

    std::vector<char*> argv;
    // posix_spawn takes non-const argv; the strings in `arguments` outlive the spawn, and argv
    // must end with a null pointer.
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    // posix_spawnp searches PATH when argv[0] has no slash, and it returns an error number rather
    // than setting errno.
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = "cannot start " + arguments[0];
        return result;
    }
    bool timedOut = false;
    const int status = WaitForChild(child, kTestDeadline, &timedOut);
    // The exit code is -1 when the wait timed out, failed or the child ended by a signal;
    // otherwise it is the program's own exit status.
    result.exitCode = !timedOut && status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The files are read even after a timeout, so whatever the program wrote so far is still
    // returned.
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

CommandResult RunShell(const std::string& commandLine) { return RunCommand({"/bin/sh", "-c", commandLine}); }

std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    // Each single quote becomes '\'' (close the quote, an escaped quote, reopen), e.g. it's
    // becomes 'it'\''s'.
    for (const char c : text) quoted += c == '\'' ? std::string{"'\\''"} : std::string(1, c);
    return quoted + "'";
}

}  // namespace Veskor::TestSupport
