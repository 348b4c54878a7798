#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace Veskor::TestSupport {

// Permission tests run their program as an unprivileged user (nobody, with no supplementary
// groups) when the tests run as root, who may write anywhere.

// `command` for sh, run by sh as the unprivileged user.
std::string AsUnprivilegedUser(const std::string& command);

// `arguments` (a program's path and its arguments, as Process takes them), run as the unprivileged
// user.
std::vector<std::string> AsUnprivilegedUser(std::vector<std::string> arguments);

// Why the unprivileged user cannot search or run each of `paths` (folders and programs), empty
// when it can; the permission tests are skipped then.
std::string WhyUnprivilegedUserCannotReach(const std::vector<std::string>& paths);

// Copies of the build's programs and libraries for the unprivileged user, in a folder of the test
// open to every user. A checkout below a folder only root may enter (root's own home folder, a
// folder made by mktemp -d) hides the build's own from that user.
class UnprivilegedCopies
{
public:
    // Copies each of `files` (paths, such as BinPath("tarno")), runnable by every user.
    explicit UnprivilegedCopies(const std::vector<std::string>& files);

    // The path of the copy of `file`, one of those given.
    std::string Of(const std::string& file) const;
    // The folder of the copies, for PATH.
    std::string Folder() const { return folder_.Path().string(); }

private:
    TempDir folder_;
};

// How RunInChildUnableToFork ended.
struct UnableToForkResult
{
    std::string cannot;  // why no such child could be made (the test is skipped then), else empty
    int status = 0;      // the child's wait status
};

// Runs `body` in a child process of the test that can start no process or thread, as under a
// process limit: RLIMIT_NPROC 0, as the unprivileged user when the test runs as root (no limit holds
// root's processes). It runs in `folder`, which is made that user's then: relative names reach
// it although the test's temporary folder is closed to that user. The child ends with what `body`
// returns.
UnableToForkResult RunInChildUnableToFork(const std::filesystem::path& folder, const std::function<int()>& body);

}  // namespace Veskor::TestSupport
