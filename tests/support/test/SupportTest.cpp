// The shared test support: a helper that leaves files behind or mixes up a program's streams
// would let every test that uses it pass or fail for the wrong reason.
#include <sys/stat.h>
#include <sys/syscall.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/Command.h"
#include "tests/support/ExpectError.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/RenameFaults.h"
#include "tests/support/TempDir.h"

namespace Veskor::TestSupport {
namespace {

namespace fs = std::filesystem;

TEST(TempDir, IsFreshAndGoesWithEverythingInIt)
{
    fs::path kept;
    {
        const TempDir first;
        const TempDir second;
        kept = first.Path();
        EXPECT_NE(first.Path(), second.Path());
        EXPECT_TRUE(fs::is_empty(first.Path()));
        EXPECT_EQ(first.Path().parent_path(), fs::temp_directory_path());
        // A locked folder with a file in it, as tests of unwritable outputs leave.
        fs::create_directories(first.Path() / "locked" / "inner");
        WriteFile(first.Path() / "locked" / "inner" / "file", "x");
        fs::permissions(first.Path() / "locked" / "inner", fs::perms::owner_read | fs::perms::owner_exec);
        fs::permissions(first.Path() / "locked", fs::perms::none);
        EXPECT_EQ(first.File("a.bam"), (first.Path() / "a.bam").string());
    }
    EXPECT_FALSE(fs::exists(kept));
}

TEST(RunCommand, KeepsExitCodeAndBothStreamsApart)
{
    const auto run = RunCommand({"/bin/sh", "-c", "printf out; printf err >&2; exit 3"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out, "out");
    EXPECT_EQ(run.err, "err");

    // Arguments reach the program as they are, with no shell in between.
    EXPECT_EQ(RunCommand({"printf", "%s|", "$HOME", "a b", "'"}).out, "$HOME|a b|'|");
    EXPECT_EQ(RunShell("printf '%s' \"$((2 + 3))\"").out, "5");
    EXPECT_EQ(RunCommand({"/nonexistent/program"}).exitCode, -1);
    EXPECT_EQ(RunShell("kill -9 $$").exitCode, -1);
}

TEST(Process, KeepsTheOrderOfBothStreamsAndHowTheProgramEnded)
{
    Process both{{"/bin/sh", "-c", "printf out; printf err >&2; printf more; exit 3"}};
    const ProcessResult result = both.Wait();
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.output, "outerrmore");

    Process stopped{{"/bin/sleep", "60"}};
    stopped.Signal(SIGTERM);
    EXPECT_EQ(stopped.Wait().signal, SIGTERM);
}

// A held program starts only when released, under the process id known before, so that files
// named after it can be made first.
TEST(Process, HeldProgramStartsAtReleaseUnderItsKnownId)
{
    const TempDir dir;
    Process held{{"/bin/sh", "-c", "echo $$; cat marker"}, ProcessOptions{dir.Path().string(), std::nullopt, true}};
    WriteFile(dir.File("marker"), "made before the start\n");
    held.Release();
    const ProcessResult result = held.Wait();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, std::to_string(held.Id()) + "\nmade before the start\n");
}

// What the test process ignores, the program does not: past a file size limit a program that
// does not set the signal aside dies of it.
TEST(Process, ProgramMeetsTheFileSizeLimitWithTheSignalAtItsDefault)
{
    const TempDir dir;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    Process limited{{"/bin/sh", "-c", "printf 0123456789abcdef > big; echo not reached"},
                    ProcessOptions{dir.Path().string(), 10, false}};
    const ProcessResult result = limited.Wait();
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result.signal, SIGXFSZ);
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(fs::file_size(dir.Path() / "big"), 10U);
}

TEST(ReadFasta, JoinsLinesAndRejectsBasesWithoutAName)
{
    const TempDir dir;
    WriteFile(dir.File("a.fasta"), ">r1 first\nACGT\nTT\r\n\n>r2\n>r3\nG\n");
    EXPECT_EQ(ReadFasta(dir.File("a.fasta")),
              (std::vector<FastaEntry>{{"r1 first", "ACGTTT"}, {"r2", ""}, {"r3", "G"}}));
    WriteFile(dir.File("b.fasta"), "ACGT\n>r1\nA\n");
    ExpectError([&] { ReadFasta(dir.File("b.fasta")); }, "bases before the first name in " + dir.File("b.fasta"));
    ExpectError([&] { ReadFasta(dir.File("none.fasta")); }, "cannot open " + dir.File("none.fasta"));
}

TEST(FolderContents, SeesEveryNewEntryAndEveryChangedByte)
{
    const TempDir dir;
    WriteFile(dir.File("a.bam"), "abc");
    const auto before = FolderContents(dir.Path());
    EXPECT_EQ(before.size(), 1U);

    WriteFile(dir.File("a.bam"), "abd");
    EXPECT_NE(FolderContents(dir.Path()), before);
    WriteFile(dir.File("a.bam"), "abc");
    EXPECT_EQ(FolderContents(dir.Path()), before);

    // An empty file and an empty folder, deep down, count too.
    fs::create_directories(dir.Path() / "x" / "y");
    WriteFile(dir.Path() / "x" / "y" / "left.tmp", "");
    const auto after = FolderContents(dir.Path());
    EXPECT_EQ(after.size(), 4U);
    EXPECT_EQ(after.at("x/y"), "/");
    EXPECT_EQ(after.count("x/y/left.tmp"), 1U);
}

TEST(Lines, KeepEmptyLinesAndALastLineWithoutItsEnd)
{
    EXPECT_EQ(Lines("a\n\nb c\nd"), (std::vector<std::string>{"a", "", "b c", "d"}));
    EXPECT_EQ(Lines("a\n"), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(Lines("").empty());
}

TEST(ErrorMessageOf, ReportsTheMessageOrItsAbsence)
{
    EXPECT_EQ(ErrorMessageOf([] { throw std::runtime_error{"boom"}; }), "boom");
    EXPECT_EQ(ErrorMessageOf([] {}), "<no error>");
    EXPECT_EQ(ErrorMessageOf<std::invalid_argument>([] { throw std::invalid_argument{"bad"}; }), "bad");
}

// A stop at an open comes just before the open for reading of that number of a file of that name,
// in any folder but never of a name that only ends like it: what the test puts there meanwhile is
// what the program reads.
TEST(RenameFaults, AStopAtAnOpenComesBeforeTheOpenAsked)
{
    const std::vector<std::string> program{"/bin/cat", "in.txt", "sub/in.txt", "xin.txt"};
    struct Row
    {
        long number;
        const char* changed;  // the file the test rewrites while the program is stopped
        const char* output;
    };
    const Row rows[] = {{1, "in.txt", "Xbc"}, {2, "sub/in.txt", "aXc"}, {3, nullptr, "abc"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number);
        const TempDir dir;
        fs::create_directory(dir.Path() / "sub");
        WriteFile(dir.File("in.txt"), "a");
        WriteFile(dir.File("sub/in.txt"), "b");
        WriteFile(dir.File("xin.txt"), "c");
        ProcessOptions options{dir.Path().string(), std::nullopt, false};
        options.environment = {RenameFaultsLibrary(), StopAtOpen("in.txt", row.number)};
        Process run{program, options};
        EXPECT_EQ(WaitUntilStopped(run), row.changed != nullptr);
        if (row.changed != nullptr) {
            WriteFile(dir.File(row.changed), "X");
            run.Signal(SIGCONT);
        }
        const ProcessResult result = run.Wait();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, row.output);
    }
}

// A stop at a written size comes once the file named holds that many bytes and not before, and
// the program goes on when continued; a hold keeps the writer there until a signal ends it. Tests
// that signal a run in its middle rely on both to know the run has not ended.
TEST(RenameFaults, AStopOrAHoldComesWhereTheFileHoldsTheBytesAsked)
{
    const std::vector<std::string> program{"/bin/sh", "-c", "printf abc > watched.txt; printf done"};
    struct Row
    {
        const char* name;
        std::uint64_t bytes;
        bool stops;
    };
    const Row rows[] = {{"at its first write", 0, true}, {"at its size", 3, true}, {"past its size", 4, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TempDir dir;
        ProcessOptions options{dir.Path().string(), std::nullopt, false};
        options.environment = {RenameFaultsLibrary(), StopAtWritten("watched.txt", row.bytes)};
        Process run{program, options};
        EXPECT_EQ(WaitUntilStopped(run), row.stops);
        if (row.stops) {
            EXPECT_EQ(ReadFile(dir.File("watched.txt")), "abc");
            run.Signal(SIGCONT);
        }
        const ProcessResult result = run.Wait();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, "done");
    }

#if defined(SYS_pause)
    const TempDir dir;
    ProcessOptions options{dir.Path().string(), std::nullopt, false};
    options.environment = {RenameFaultsLibrary(), HoldAtWritten("watched.txt", 3)};
    Process run{program, options};
    // The writer waits in pause(), for good: the kernel names the call it is in.
    const std::string inPause = std::to_string(SYS_pause) + " ";
    EXPECT_TRUE(WaitUntil([&] {
        std::ifstream call{"/proc/" + std::to_string(run.Id()) + "/syscall"};
        std::string line;
        return !run.Running() || (std::getline(call, line) && line.starts_with(inPause));
    }));
    EXPECT_TRUE(run.Running());
    EXPECT_EQ(ReadFile(dir.File("watched.txt")), "abc");
    run.Signal(SIGTERM);
    const ProcessResult result = run.Wait();
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_EQ(result.output, "");
#endif
}

}  // namespace
}  // namespace Veskor::TestSupport
