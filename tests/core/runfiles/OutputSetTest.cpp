// A run's output set at the moments that decide what a run leaves: a signal between its renames
// or just after them, a second run renaming the same names at the same time, and older files
// that cannot be kept aside as hard links. Each case runs in child processes of its own (the
// signal watcher ends the process it runs in), held at the moment by the set's step between
// renames.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/runfiles/InterruptWatcher.h"
#include "core/runfiles/OutputFile.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/Threads.h"

// Named: the unity build joins the anonymous namespaces of this folder's tests.
namespace output_set_test {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Veskor::TestSupport::ReadFile;
using Veskor::TestSupport::RunInChild;
using Veskor::TestSupport::TempDir;
using Veskor::TestSupport::WaitForChild;
using Veskor::TestSupport::WaitsForALock;
using Veskor::TestSupport::WaitUntilOtherThreadsSleep;
using Veskor::TestSupport::WaitUntilSignalTaken;
using Veskor::TestSupport::WriteFile;
using Veskor::Utility::OutputSet;
using Veskor::Utility::PendingOutput;

// Every entry of a folder with its bytes.
std::map<std::string, std::string> Files(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator{folder}) {
        files[entry.path().filename().string()] = ReadFile(entry.path());
    }
    return files;
}

// Whether the child `run` has ended (it is left to be reaped).
bool HasEnded(pid_t run)
{
    siginfo_t ended{};
    return ::waitid(P_PID, static_cast<id_t>(run), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0;
}

// A one-way pipe between a test and its child processes.
class Pipe
{
public:
    Pipe()
    {
        if (::pipe(fds_) != 0) throw std::runtime_error{"cannot make a pipe"};
    }
    ~Pipe()
    {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int ReadEnd() const { return fds_[0]; }
    int WriteEnd() const { return fds_[1]; }
    void CloseRead() { Close(fds_[0]); }
    void CloseWrite() { Close(fds_[1]); }

    void Signal() const { [[maybe_unused]] const auto written = ::write(fds_[1], "x", 1); }
    // Waits for a byte, or for every writer to close, or for the test's deadline; false then.
    bool Wait() const
    {
        char byte = 0;
        pollfd ready{fds_[0], POLLIN, 0};
        const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(Veskor::TestSupport::kTestDeadline);
        return ::poll(&ready, 1, static_cast<int>(limit.count())) == 1 && ::read(fds_[0], &byte, 1) == 1;
    }
    // What is written up to the first line end, waiting a minute at most.
    std::string Line() const
    {
        std::string line;
        char byte = 0;
        pollfd ready{fds_[0], POLLIN, 0};
        while (::poll(&ready, 1, 60000) == 1 && ::read(fds_[0], &byte, 1) == 1 && byte != '\n') line += byte;
        return line;
    }

private:
    static void Close(int& fd)
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    int fds_[2] = {-1, -1};
};

// The three outputs of a small run, each with new bytes.
struct ThreeOutputs
{
    explicit ThreeOutputs(const TempDir& dir, const std::string& run = "new") : ThreeOutputs{dir.File(""), run} {}

    // In the folder `folder` ends with ("" for the working folder).
    ThreeOutputs(const std::string& folder, const std::string& run)
        : bam{PendingOutput::Create(folder + "out.bam")}
        , index{PendingOutput::Create(folder + "out.bam.vki")}
        , csv{PendingOutput::Create(folder + "out.csv")}
    {
        bam.Write(run + " bam");
        index.Write(run + " index");
        csv.Write(run + " csv");
        set.Add(index);
        set.Add(bam);
        set.Add(csv);
    }

    PendingOutput bam;
    PendingOutput index;
    PendingOutput csv;
    OutputSet set;
};

// How a signal's run ended: its wait status and the watcher's line.
struct SignalledRun
{
    int status = 0;
    std::string line;
};

// Runs `body` in a child with the watcher installed, standard error into a pipe. The child ends
// as a program would (unless the watcher ends it first): at once with 1 when `body` throws (a
// failed set), else with 0 once the watcher's line has been read.
SignalledRun RunSignalledChild(const std::function<void()>& body)
{
    Pipe errors;
    Pipe goOn;
    const pid_t child = ::fork();
    if (child == 0) {
        errors.CloseRead();
        goOn.CloseWrite();
        ::dup2(errors.WriteEnd(), STDERR_FILENO);
        Veskor::Utility::RemoveTemporaryFilesOnInterrupt("test");
        try {
            body();
        } catch (const std::exception&) {
            ::_exit(1);
        }
        goOn.Wait();
        ::_exit(0);
    }
    errors.CloseWrite();
    goOn.CloseRead();
    SignalledRun run;
    run.line = errors.Line();
    goOn.CloseWrite();
    run.status = WaitForChild(child);
    return run;
}

// A signal that comes between the renames, or once they are all done, waits for the set: all in
// place, so the run ends normally with every new file, and the line says so.
TEST(OutputSet, ASignalDuringOrAfterTheRenamesLetsTheCompleteSetStand)
{
    for (const bool duringRenames : {true, false}) {
        SCOPED_TRACE(duringRenames ? "during the renames" : "after the renames");
        const TempDir dir;
        WriteFile(dir.File("out.bam"), "older bam");
        WriteFile(dir.File("out.csv"), "older csv");
        const SignalledRun run = RunSignalledChild([&] {
            ThreeOutputs outputs{dir};
            outputs.set.Commit([&](std::size_t renamed) {
                if (!duringRenames || renamed != 1) return;
                ::kill(::getpid(), SIGINT);
                WaitUntilSignalTaken(SIGINT);
            });
            if (!duringRenames) ::kill(::getpid(), SIGINT);
        });
        ASSERT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), 0);
        EXPECT_EQ(run.line,
                  "test WARN: 'interrupted by SIGINT once this run's outputs were all in place; they are kept and the "
                  "run ends'");
        EXPECT_EQ(Files(dir.Path()),
                  (std::map<std::string, std::string>{
                      {"out.bam", "new bam"}, {"out.bam.vki", "new index"}, {"out.csv", "new csv"}}));
    }
}

// A signal between the renames, then a rename that fails: everything is put back and the run
// ends with the signal, saying that its outputs were taken back.
TEST(OutputSet, ASignalDuringRenamesThatFailEndsTheRunWithEverythingPutBack)
{
    const TempDir dir;
    WriteFile(dir.File("out.bam"), "older bam");
    WriteFile(dir.File("out.csv"), "older csv");
    const auto before = Files(dir.Path());
    const SignalledRun run = RunSignalledChild([&] {
        ThreeOutputs outputs{dir};
        outputs.set.Commit([&](std::size_t renamed) {
            if (renamed != 1) return;
            ::kill(::getpid(), SIGTERM);
            WaitUntilSignalTaken(SIGTERM);
            // The watcher waits for the set's lock: the failed set ends, and the run with it, only then.
            WaitUntilOtherThreadsSleep();
            ::unlink(outputs.bam.TemporaryName().c_str());  // the next rename fails
        });
    });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 128 + SIGTERM);
    EXPECT_THAT(run.line, HasSubstr("test ERROR: 'interrupted by SIGTERM while this run's outputs were moved into "
                                    "place; every one is taken back"));
    EXPECT_EQ(Files(dir.Path()), before);
}

// Gives `user` write and search rights on `folder` through an access control list, without read
// rights: ACL_USER_OBJ, ACL_USER, ACL_GROUP_OBJ, ACL_MASK and ACL_OTHER entries in the kernel's
// own form of the list. False where the file system keeps no such lists.
bool GrantWriteAndSearchOnly(const fs::path& folder, uid_t user)
{
    struct Entry
    {
        std::uint16_t tag;
        std::uint16_t perm;
        std::uint32_t id;
    };
    constexpr std::uint32_t kVersion = 2;
    constexpr std::uint32_t kUndefined = ~0U;
    const Entry entries[] = {
        {0x01, 7, kUndefined}, {0x02, 3, user}, {0x04, 5, kUndefined}, {0x10, 7, kUndefined}, {0x20, 5, kUndefined}};
    std::string value(reinterpret_cast<const char*>(&kVersion), sizeof kVersion);
    value.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return ::setxattr(folder.c_str(), "system.posix_acl_access", value.data(), value.size(), 0) == 0;
}

// Two runs renaming the same names at once: the second waits until the first is done, so every
// output is from one run (the second, which renames last), and no lock file is left. Whatever the
// rights each run has on the folder at that moment, they take the same lock: a drop box written by
// another user, a folder whose mode changes between the runs, another user allowed in by an
// access control list, a first run under a umask that keeps others from reading what it creates.
// The rows with another user need root (they run it as nobody) and are left out without it.
TEST(OutputSet, TwoRunsRenamingTheSameNamesLeaveOneRunsSet)
{
    constexpr auto kDropBox = fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                              fs::perms::group_exec | fs::perms::others_write | fs::perms::others_exec;
    constexpr auto kListed = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
    struct Case
    {
        const char* name;
        fs::perms first;   // the folder's mode while the first run locks
        fs::perms second;  // its mode once the first has renamed one output
        bool secondByAnotherUser;
        bool acl;  // the other user may write and search the folder through its access control list
        mode_t firstUmask;
    };
    const Case cases[] = {
        {"a folder that can be listed", fs::perms::owner_all, fs::perms::owner_all, false, false, 022},
        {"a drop box, the second run another user's", kDropBox, kDropBox, true, false, 022},
        {"a folder made a drop box between the runs", kListed, kDropBox, false, false, 022},
        {"a drop box made listed between the runs", kDropBox, kListed, false, false, 022},
        {"another user let in by an access control list", kListed, kListed, true, true, 022},
        {"a first run under umask 077, the second another user's", kDropBox, kDropBox, true, false, 077}};
    const passwd* nobody = ::getpwnam("nobody");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.secondByAnotherUser && (::geteuid() != 0 || nobody == nullptr)) continue;
        const TempDir dir;
        const fs::path folder = dir.Path() / "outputs";
        fs::create_directory(folder);
        fs::permissions(folder, c.first);
        if (c.acl && !GrantWriteAndSearchOnly(folder, nobody->pw_uid)) {
            ADD_FAILURE() << "cannot set an access control list on " << folder << ": " << std::strerror(errno);
            continue;
        }
        // Each run renames from within the folder.
        const auto enter = [&](bool anotherUser) {
            if (::chdir(folder.c_str()) != 0) ::_exit(100);
            if (anotherUser &&
                (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)) {
                ::_exit(100);
            }
        };
        Pipe firstRenamed;
        Pipe firstGoesOn;
        const pid_t first = ::fork();
        if (first == 0) {
            enter(false);
            ::umask(c.firstUmask);
            ThreeOutputs outputs{"", "first"};
            outputs.set.Commit([&](std::size_t renamed) {
                if (renamed != 1) return;
                firstRenamed.Signal();
                firstGoesOn.Wait();
            });
            ::_exit(0);
        }
        ASSERT_TRUE(firstRenamed.Wait());
        if (c.second != c.first) fs::permissions(folder, c.second);  // a chmod would narrow the list's mask
        const pid_t second = ::fork();
        if (second == 0) {
            enter(c.secondByAnotherUser);
            try {
                ThreeOutputs outputs{"", "second"};
                outputs.set.Commit();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "second run: %s\n", e.what());
                ::_exit(1);
            }
            ::_exit(0);
        }
        // The second either ends while the first is held (no lock) or waits for the first's lock.
        EXPECT_TRUE(Veskor::TestSupport::WaitUntil([&] { return HasEnded(second) || WaitsForALock(second); }));
        firstGoesOn.Signal();
        const int firstStatus = WaitForChild(first);
        const int secondStatus = WaitForChild(second);
        EXPECT_EQ(firstStatus, 0);
        EXPECT_EQ(secondStatus, 0);
        fs::permissions(folder, fs::perms::owner_all);
        EXPECT_EQ(Files(folder),
                  (std::map<std::string, std::string>{
                      {"out.bam", "second bam"}, {"out.bam.vki", "second index"}, {"out.csv", "second csv"}}));
    }
}

// Three runs into one folder: the first holds the lock, the second waits for it, the first lets
// it go (removing the lock file) and the second takes it; a third then comes. The second's lock is
// on the file whose name the first removed, so it must make and take the new lock file first, or
// the third would make one of its own and rename beside it: a mixed set. Every run but the first
// says, before it waits, which lock file it waits for.
TEST(OutputSet, ARunWaitingForALockFileThatIsRemovedTakesTheNewOne)
{
    const TempDir dir;
    Pipe waited;  // "<run> waits for <lock file>" lines of every run
    // A run renaming from the folder, that stops after its first rename until told to go on.
    const auto start = [&](const std::string& name, const Pipe* renamed, const Pipe* goOn) {
        const pid_t run = ::fork();
        if (run != 0) return run;
        if (::chdir(dir.Path().c_str()) != 0) ::_exit(100);
        try {
            ThreeOutputs outputs{"", name};
            outputs.set.WarnWhenWaitingForLock([&](const std::string& lockFile) {
                const std::string line = name + " waits for " + lockFile + "\n";
                [[maybe_unused]] const auto written = ::write(waited.WriteEnd(), line.data(), line.size());
            });
            outputs.set.Commit([&](std::size_t renamed_) {
                if (renamed_ != 1 || renamed == nullptr) return;
                renamed->Signal();
                goOn->Wait();
            });
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s run: %s\n", name.c_str(), e.what());
            ::_exit(1);
        }
        ::_exit(0);
    };
    // Until `run` waits for a lock or has ended; a failure after the test's deadline.
    const auto untilItWaits = [](pid_t run) {
        EXPECT_TRUE(Veskor::TestSupport::WaitUntil([&] { return HasEnded(run) || WaitsForALock(run); }))
            << "run " << run << " neither waited for a lock nor ended";
    };
    Pipe firstRenamed;
    Pipe firstGoesOn;
    Pipe secondRenamed;
    Pipe secondGoesOn;
    const pid_t first = start("first", &firstRenamed, &firstGoesOn);
    ASSERT_TRUE(firstRenamed.Wait());
    const pid_t second = start("second", &secondRenamed, &secondGoesOn);
    untilItWaits(second);
    firstGoesOn.Signal();
    const int firstStatus = WaitForChild(first);
    ASSERT_TRUE(secondRenamed.Wait());
    const pid_t third = start("third", nullptr, nullptr);
    untilItWaits(third);
    secondGoesOn.Signal();
    const int secondStatus = WaitForChild(second);
    const int thirdStatus = WaitForChild(third);
    EXPECT_EQ(firstStatus, 0);
    EXPECT_EQ(secondStatus, 0);
    EXPECT_EQ(thirdStatus, 0);
    EXPECT_EQ(Files(dir.Path()),
              (std::map<std::string, std::string>{
                  {"out.bam", "third bam"}, {"out.bam.vki", "third index"}, {"out.csv", "third csv"}}));
    waited.CloseWrite();
    std::string lines;
    char byte = 0;
    while (::read(waited.ReadEnd(), &byte, 1) == 1) lines += byte;
    EXPECT_EQ(lines, "second waits for .tarno.lock\nthird waits for .tarno.lock\n");
}

// A lock file that a run killed outright left behind is taken over by the next run, which removes
// it: whoever's it is, if that run can read it.
TEST(OutputSet, ALockFileLeftBehindIsTakenOverAndRemoved)
{
    const TempDir dir;
    WriteFile(dir.File(".tarno.lock"), "");
    ::chmod(dir.File(".tarno.lock").c_str(), 0444);
    // In a child: a set committed here would mark this process's outputs as in place.
    EXPECT_EQ(RunInChild([&] {
                  ThreeOutputs outputs{dir};
                  outputs.set.Commit();
                  return 0;
              }),
              0);
    EXPECT_EQ(Files(dir.Path()), (std::map<std::string, std::string>{
                                     {"out.bam", "new bam"}, {"out.bam.vki", "new index"}, {"out.csv", "new csv"}}));
}

// In such a folder the lock file is never taken through a link planted at its name, nor opened
// when it is a pipe (which would wait for a writer): the set fails before anything is renamed,
// naming it, and what the link points to is never made.
// What stands at the lock file's name is looked at before it is opened: a link is never followed,
// and a pipe or device never opened (a device's open can do something; this one, the null
// device's number in the test's folder, does nothing but be seen).
TEST(OutputSet, ALockFileThatIsNoFileFailsTheSetBeforeAnythingChanges)
{
    enum class Entry
    {
        Link,
        Pipe,
        Device,
    };
    for (const Entry entry : {Entry::Link, Entry::Pipe, Entry::Device}) {
        SCOPED_TRACE(entry == Entry::Link ? "a link" : entry == Entry::Pipe ? "a pipe" : "a device");
        const TempDir dir;
        const fs::path folder = dir.Path() / "outputs";
        fs::create_directory(folder);
        WriteFile(folder / "out.bam", "older bam");
        const fs::path lockFile = folder / ".tarno.lock";
        if (entry == Entry::Link) {
            fs::create_symlink(dir.Path() / "victim", lockFile);
        } else if (entry == Entry::Pipe) {
            ASSERT_EQ(::mkfifo(lockFile.c_str(), 0666), 0);
        } else if (::mknod(lockFile.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
            GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
        }
        const auto before = Veskor::TestSupport::FolderContents(folder);
        // Every opening of the entry from here on (not through a link: a link is never opened).
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        if (entry != Entry::Link) {
            ASSERT_GE(::inotify_add_watch(watch, lockFile.c_str(), IN_OPEN), 0);
        }
        fs::permissions(
            folder, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::others_write | fs::perms::others_exec);
        {
            ThreeOutputs outputs{folder.string() + "/", "new"};
            EXPECT_THAT([&] { outputs.set.Commit(); }, ::testing::ThrowsMessage<std::runtime_error>(::testing::AllOf(
                                                           HasSubstr("could not lock the output folder"),
                                                           HasSubstr(folder.string() + "/.tarno.lock"))));
        }
        std::array<char, 4096> events{};
        EXPECT_LT(::read(watch, events.data(), events.size()), 0) << "the lock file's entry was opened";
        ::close(watch);
        fs::permissions(folder, fs::perms::owner_all);
        EXPECT_EQ(Veskor::TestSupport::FolderContents(folder), before);
        EXPECT_FALSE(fs::exists(dir.Path() / "victim"));
    }
}

// Older files that cannot be hard-linked: another user's file, which the kernel's protection of
// hard links keeps a run from linking. The run needs root to set that up and runs its set as
// nobody, in a folder of nobody's; each row leaves a status for the test.
class OtherUsersFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
        if (ReadFile("/proc/sys/fs/protected_hardlinks") != "1\n") GTEST_SKIP() << "hard links are not protected";
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
        uid_ = nobody->pw_uid;
        gid_ = nobody->pw_gid;
    }

    // Runs `body` as nobody inside `folder`; its result is the exit code.
    int RunAsNobody(const fs::path& folder, const std::function<int()>& body) const
    {
        const int status = RunInChild([&] {
            if (::chdir(folder.c_str()) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 ||
                ::setuid(uid_) != 0) {
                return 100;
            }
            return body();
        });
        return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
    }

    // A folder in `dir` that every user may write into, with the sticky bit, as /tmp.
    static fs::path StickyFolder(const TempDir& dir)
    {
        const fs::path folder = dir.Path() / "shared";
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
        return folder;
    }

    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

// The older file is renamed aside instead, so a rename that fails later still puts it back,
// whether it was replaced before the failure or not yet. It is moved aside to a name where
// nothing stands: entries planted at every other name this process's temporary files take next
// stay as they were.
TEST_F(OtherUsersFiles, AreMovedAsideAndPutBackWhenTheSetFails)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> order;  // out.json's rename fails
    };
    const Case cases[] = {{"not yet replaced", {"out.csv", "out.json", "out.bam"}},
                          {"replaced", {"out.csv", "out.bam", "out.json"}}};
    constexpr std::size_t kPlanted = 32;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const fs::path folder = dir.Path() / "runs";
        fs::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), uid_, gid_), 0);
        WriteFile(folder / "out.bam", "older bam");  // root's, readable by all, writable by root alone
        WriteFile(folder / "out.csv", "older csv");
        ASSERT_EQ(::chown((folder / "out.csv").c_str(), uid_, gid_), 0);
        const auto before = Files(folder);
        const int code = RunAsNobody(folder, [&] {
            std::map<std::string, PendingOutput> outputs;
            OutputSet set;
            for (const std::string& name : c.order)
                set.Add(outputs.emplace(name, PendingOutput::Create(name)).first->second);
            const std::string last = outputs.at(c.order.back()).TemporaryName();
            const std::size_t counter = last.rfind('-') + 1;
            const std::string prefix = "out.bam" + last.substr(last.find(".tmp-"), counter - last.find(".tmp-"));
            const std::size_t next = std::stoul(last.substr(counter)) + 1;
            for (std::size_t n = 1; n <= kPlanted; ++n) WriteFile(prefix + std::to_string(next + 2 * n - 1), "planted");
            try {
                set.Commit([&](std::size_t renamed) {
                    if (renamed < c.order.size() && c.order[renamed] == "out.json") {
                        ::unlink(outputs.at("out.json").TemporaryName().c_str());
                    }
                });
            } catch (const std::runtime_error&) {
                return 0;
            }
            return 1;
        });
        EXPECT_EQ(code, 0);
        auto after = Files(folder);
        EXPECT_EQ(std::erase_if(after, [](const auto& entry) { return entry.second == "planted"; }), kPlanted);
        EXPECT_EQ(after, before);
        struct stat info
        {};
        ASSERT_EQ(::stat((folder / "out.bam").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 0U);
    }
}

// Where the older file can be neither linked nor renamed (another user's file in a folder with
// the sticky bit, as /tmp), the set fails before anything changes, naming that file.
TEST_F(OtherUsersFiles, ThatCanBeKeptAsideNeitherWayFailTheSetBeforeAnythingChanges)
{
    const TempDir dir;
    const fs::path folder = StickyFolder(dir);
    WriteFile(folder / "out.bam", "older bam");
    const auto before = Files(folder);
    const int code = RunAsNobody(folder, [] {
        PendingOutput csv = PendingOutput::Create("out.csv");
        PendingOutput bam = PendingOutput::Create("out.bam");
        OutputSet set;
        set.Add(csv);
        set.Add(bam);
        std::size_t renames = 0;
        try {
            set.Commit([&](std::size_t) { ++renames; });
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            const bool named = message.find("neither linked nor moved aside") != std::string::npos &&
                               message.find("file: out.bam") != std::string::npos;
            return named && renames == 0 ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Files(folder), before);
}

// A folder's lock file of another user in a folder with the sticky bit, as /tmp: the run may take
// the lock but not remove the file, which stays as lock files do. The complete set's warning of
// the files it kept aside names none: the lock file holds no older output.
TEST_F(OtherUsersFiles, AStickyFoldersLockFileIsNoOlderOutputOfTheSet)
{
    const TempDir dir;
    const fs::path folder = StickyFolder(dir);
    WriteFile(folder / ".tarno.lock", "");
    fs::permissions(folder / ".tarno.lock", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const int code = RunAsNobody(folder, [] {
        PendingOutput bam = PendingOutput::Create("out.bam");
        bam.Write("new bam");
        OutputSet set;
        set.Add(bam);
        std::string warned;
        set.WarnWhenFilesStay([&](const std::string& names) { warned = names; });
        set.Commit();
        return warned.empty() ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(folder / "out.bam"), "new bam");
    EXPECT_TRUE(fs::exists(folder / ".tarno.lock"));
}

}  // namespace output_set_test
