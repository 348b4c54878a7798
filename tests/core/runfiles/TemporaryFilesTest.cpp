// The interrupt watcher against the registry, in a child process of its own (the watcher ends
// the process it runs in): what is registered when the signal is taken is removed, nothing else,
// and renames under a TemporaryFilesLock finish before the watcher looks.
#include "core/runfiles/InterruptWatcher.h"
#include "core/runfiles/TemporaryFiles.h"
#include "core/runfiles/TemporaryFilesLock.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/runfiles/OutputFile.h"
#include "core/utility/Sanitizers.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/Threads.h"

namespace {

namespace fs = std::filesystem;
using Veskor::Utility::PendingOutput;

// The rest of a child whose end a signal brings: whenever the watcher gets to act, however busy
// the machine, and the test's deadline when it never does.
[[noreturn]] void AwaitTheEnd()
{
    for (;;) ::pause();
}

// Runs `body` in a child process with the watcher installed, its messages dropped; the child
// waits for its end after `body`. Returns the child's wait status.
int RunInWatchedChild(const std::function<void()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, STDERR_FILENO);
        Veskor::Utility::RemoveTemporaryFilesOnInterrupt("test");
        body();
        AwaitTheEnd();
    }
    return Veskor::TestSupport::WaitForChild(child);
}

std::map<std::string, std::string> Files(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator{folder}) {
        std::string& bytes = files[entry.path().filename().string()];
        if (entry.is_directory()) {
            bytes = "/";
            continue;
        }
        std::ifstream in{entry.path()};
        bytes.assign(std::istreambuf_iterator<char>{in}, {});
    }
    return files;
}

TEST(TemporaryFiles, AnInterruptRemovesWhatIsRegisteredAndKeepsTheRest)
{
    const Veskor::TestSupport::TempDir dir;
    const std::string target = dir.File("out.json");
    std::ofstream{target} << "older";
    const int status = RunInWatchedChild([&] {
        PendingOutput output = PendingOutput::Create(target);
        output.Write("half");
        const auto scratch = Veskor::Utility::CreateTemporaryFile(dir.File("out.bam.vki.build"), O_RDWR, 0600);
        PendingOutput committed = PendingOutput::Create(dir.File("done.csv"));
        committed.Commit();
        ::kill(::getpid(), SIGTERM);
        AwaitTheEnd();
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_EQ(Files(dir.Path()), (std::map<std::string, std::string>{{"out.json", "older"}, {"done.csv", ""}}));
}

TEST(TemporaryFiles, RenamesUnderTheLockGoInTogetherBeforeTheInterrupt)
{
    const Veskor::TestSupport::TempDir dir;
    const int status = RunInWatchedChild([&] {
        PendingOutput first = PendingOutput::Create(dir.File("out.bam"));
        PendingOutput second = PendingOutput::Create(dir.File("out.bam.vki"));
        first.Write("records");
        second.Write("index");
        Veskor::Utility::TemporaryFilesLock together;
        ::kill(::getpid(), SIGHUP);
        // The watcher has taken the signal (it is no longer pending) and waits for the lock.
        Veskor::TestSupport::WaitUntilSignalTaken(SIGHUP);
        Veskor::TestSupport::WaitUntilOtherThreadsSleep();
        first.Commit();
        second.Commit();
        together.Keep();
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
    EXPECT_EQ(Files(dir.Path()),
              (std::map<std::string, std::string>{{"out.bam", "records"}, {"out.bam.vki", "index"}}));
}

// A signal of a fault raised by the process itself (by a crash, or abort) keeps its default
// action: after a fault nothing can be trusted to clean up, so its temporary file stays. The
// same signal sent by kill is cleaned up after as any other.
TEST(TemporaryFiles, AFaultOfTheProcessItselfCleansUpNothing)
{
    struct Case
    {
        const char* name;
        int signal;
        void (*raise)();
        bool cleanedUp;
    };
    const Case cases[] = {
        {"SIGSEGV raised", SIGSEGV, [] { ::raise(SIGSEGV); }, false},
        {"abort", SIGABRT, [] { std::abort(); }, false},
        {"SIGSEGV sent with kill", SIGSEGV, [] { ::kill(::getpid(), SIGSEGV); }, true},
        {"SIGABRT sent with kill", SIGABRT, [] { ::kill(::getpid(), SIGABRT); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Veskor::TestSupport::TempDir dir;
        const int status = RunInWatchedChild([&] {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            PendingOutput output = PendingOutput::Create(dir.File("out.bam"));
            c.raise();
            AwaitTheEnd();
        });
        const bool cleanedUp = WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.signal;
        EXPECT_EQ(cleanedUp, c.cleanedUp);
        EXPECT_EQ(fs::is_empty(dir.Path()), c.cleanedUp);
    }
}

// A fault signal sent from outside is handed on to the watcher's thread, where it is pending
// unseen by the thread that ends the process: a process that ends right after it still waits for
// the watcher to act on it, however late the watcher wakes.
TEST(TemporaryFiles, AFaultSignalHandedOnIsActedOnBeforeTheProcessEnds)
{
#if defined(TARNO_THREAD_SANITIZER)
    constexpr int kRounds = 2;  // each child starts that build's runtime, a second apiece
#else
    constexpr int kRounds = 20;  // the watcher loses the race in some rounds only
#endif
    for (const int signal : {SIGSEGV, SIGBUS}) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::to_string(signal) + ", round " + std::to_string(round));
            const Veskor::TestSupport::TempDir dir;
            const pid_t child = ::fork();
            if (child == 0) {
                const int null = ::open("/dev/null", O_WRONLY);
                if (null >= 0) ::dup2(null, STDERR_FILENO);
                Veskor::Utility::RemoveTemporaryFilesOnInterrupt("test");
                const auto left = Veskor::Utility::CreateTemporaryFile(dir.File("out.bam"), O_WRONLY, 0600);
                ::kill(::getpid(), signal);
                std::exit(0);
            }
            const int status = Veskor::TestSupport::WaitForChild(child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
            EXPECT_TRUE(fs::is_empty(dir.Path()));
        }
    }
}

// Once a run's outputs are in place a signal ends nothing: the run goes on, and whoever ends it
// next (the log file's owner, the process's exit) waits until the signal's line is told and
// written, however late the watcher's thread runs. Each kind of signal the watcher takes: one from
// outside, the last real-time one, which the settling itself sends the watcher, and a fault signal,
// which a handler hands on to it.
TEST(TemporaryFiles, TheLineOfASignalSentBeforeASettleIsToldFirst)
{
    const Veskor::TestSupport::TempDir dir;
    const std::string told = dir.File("told");
    const int signals[] = {SIGTERM, SIGRTMAX, SIGSEGV, SIGRTMAX - 1};
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, STDERR_FILENO);
        Veskor::Utility::RemoveTemporaryFilesOnInterrupt("test");
        std::ofstream lines{told};
        Veskor::Utility::TellInterruptsTo(
            [&](bool ends, const std::string& text) { lines << (ends ? "ends: " : "goes on: ") << text << std::endl; });
        {
            PendingOutput output = PendingOutput::Create(dir.File("out.bam"));
            Veskor::Utility::TemporaryFilesLock together;
            output.Commit();
            together.KeepAsRunOutputs();
        }
        for (const int signal : signals) {
            const auto before = fs::file_size(told);
            ::kill(::getpid(), signal);
            Veskor::Utility::SettleInterrupts();
            if (fs::file_size(told) == before) ::_exit(1);
        }
        Veskor::Utility::TellInterruptsTo({});
        std::exit(0);
    }
    const int status = Veskor::TestSupport::WaitForChild(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a line was not told when the settling returned";
    std::ifstream in{told};
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    const std::vector<std::string> expected{
        "goes on: interrupted by SIGTERM once this run's outputs were all in place; they are kept and the run ends",
        "goes on: interrupted by SIGRTMAX once this run's outputs were all in place; they are kept and the run ends",
        "goes on: interrupted by SIGSEGV once this run's outputs were all in place; they are kept and the run ends",
        "goes on: interrupted by SIGRTMIN+29 once this run's outputs were all in place; they are kept and the run "
        "ends"};
    EXPECT_EQ(lines, expected);
}

// A group whose last rename fails is taken back: the older file at the first target is back, a
// target that was not there is gone again, and nothing of the run is left.
TEST(TemporaryFiles, AGroupWithAFailedRenameIsTakenBackWhole)
{
    const Veskor::TestSupport::TempDir dir;
    std::ofstream{dir.File("out.bam")} << "older";
    fs::create_directories(dir.Path() / "out.summary.json" / "inside");  // a file cannot replace it
    {
        PendingOutput bam = PendingOutput::Create(dir.File("out.bam"));
        PendingOutput csv = PendingOutput::Create(dir.File("out.csv"));
        PendingOutput json = PendingOutput::Create(dir.File("out.summary.json"));
        bam.Write("new");
        Veskor::Utility::TemporaryFilesLock together;
        bam.Commit();
        csv.Commit();
        EXPECT_THROW(json.Commit(), std::runtime_error);
    }
    EXPECT_EQ(Files(dir.Path()), (std::map<std::string, std::string>{{"out.bam", "older"}, {"out.summary.json", "/"}}));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "out.summary.json" / "inside"));
}

// Kept, the group leaves the new files and nothing of the older ones.
TEST(TemporaryFiles, AKeptGroupLeavesOnlyTheNewFiles)
{
    const Veskor::TestSupport::TempDir dir;
    std::ofstream{dir.File("out.bam")} << "older";
    {
        PendingOutput bam = PendingOutput::Create(dir.File("out.bam"));
        bam.Write("new");
        Veskor::Utility::TemporaryFilesLock together;
        bam.Commit();
        together.Keep();
    }
    EXPECT_EQ(Files(dir.Path()), (std::map<std::string, std::string>{{"out.bam", "new"}}));
}

}  // namespace
