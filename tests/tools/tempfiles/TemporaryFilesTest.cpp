// The temporary files of every program that writes BAM output, seen from outside: an interrupt
// (SIGINT, SIGTERM, SIGHUP) in the middle of a run removes them all, keeps what stood at the
// output names, and ends the run with 128 + the signal's number; links planted at the names a
// run's temporary files may take are never written through.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/runfiles/EndedRuns.h"
#include "core/utility/Sanitizers.h"
#include "core/utility/StringUtils.h"
#include "tests/support/Command.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/RenameFaults.h"
#include "tests/support/Simulation.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Veskor::TestSupport::BinPath;
using Veskor::TestSupport::FolderContents;
using Veskor::TestSupport::Process;
using Veskor::TestSupport::ProcessOptions;
using Veskor::TestSupport::ReadFile;
using Veskor::TestSupport::TempDir;
using Veskor::TestSupport::WaitUntilStopped;
using Veskor::TestSupport::WriteFile;

// Reads whose outputs (some 15 MB each) pass every size a test holds or stops a run at many times
// over, and what split wrote from them for undo; made once for all tests. More only cost time:
// under ThreadSanitizer most of a minute to make them, and every run to its end.
using Inputs = Veskor::TestSupport::SharedSplitReads;

const Inputs& SharedInputs() { return Inputs::Of("--reads 1000 --random-fraction 0.2 --seed 3"); }
// Fewer, for tests that run a program to its end many times.
const Inputs& SmallInputs() { return Inputs::Of("--reads 200 --random-fraction 0.2 --seed 3"); }

struct Program
{
    std::string name;
    std::vector<std::string> (*arguments)(const Inputs&);  // the output is "out.bam" in the run's folder
    std::vector<std::string> outputs;                      // every file a complete run writes
};

// The start of the name of the temporary file of the largest output, "out.bam".
const std::string kMainTemporary = "out.bam.tmp-";

const std::vector<std::string> kSplitOutputs{
    "out.bam",           "out.bam.vki",          "out.non_passing.bam", "out.non_passing.bam.vki",
    "out.ligations.csv", "out.read_lengths.csv", "out.summary.csv",     "out.summary.json"};

// One worker thread: the run lasts long enough to be interrupted in its middle.
const Program kPrograms[] = {
    {"Split",
     [](const Inputs& in) {
         return std::vector<std::string>{BinPath("tarno"), "split", "-j", "1", in.Bam(), in.Adapters(), "out.bam"};
     },
     kSplitOutputs},
    {"SplitSerial",
     [](const Inputs& in) {
         return std::vector<std::string>{BinPath("tarno"), "split", "--serial", in.Bam(), in.Adapters(), "out.bam"};
     },
     kSplitOutputs},
    {"Undo",
     [](const Inputs& in) {
         return std::vector<std::string>{BinPath("tarno"), "undo", "-j", "1", in.Segments(), "out.bam"};
     },
     {"out.bam", "out.bam.vki"}},
    {"UndoSerial",
     [](const Inputs& in) {
         return std::vector<std::string>{BinPath("tarno"), "undo", "--serial", in.Segments(), "out.bam"};
     },
     {"out.bam", "out.bam.vki"}},
    {"BamRoundtrip",
     [](const Inputs& in) {
         return std::vector<std::string>{BinPath("bam-roundtrip"), "--pieces", "2", in.Segments(), "out.bam"};
     },
     {"out.bam", "out.bam.vki"}},
};

// The size of the largest temporary file whose name starts with `prefix`, -1 when there is none.
std::intmax_t TemporarySize(const fs::path& folder, const std::string& prefix)
{
    std::intmax_t size = -1;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator{folder, error}) {
        if (!entry.path().filename().string().starts_with(prefix)) continue;
        const auto bytes = static_cast<std::intmax_t>(entry.file_size(error));
        if (!error) size = std::max(size, bytes);
    }
    return size;
}

// Waits until the run's largest output's temporary file holds `bytes`: false when the run ended
// first (a crash: every run waited for is held there, HoldWhenWritten) or did not get there in the
// test's time.
bool WaitForTemporaryFile(Process& run, const fs::path& folder, const std::string& prefix, std::intmax_t bytes)
{
    bool there = false;
    Veskor::TestSupport::WaitUntil([&] { return !run.Running() || (there = TemporarySize(folder, prefix) >= bytes); });
    return there;
}

// The environment of a run whose writer of its largest output stops for good once that output's
// temporary file holds `bytes`: however busy the machine, the run is still going when the test
// signals it, and ends only by that signal.
std::vector<std::string> HoldWhenWritten(const std::string& prefix, std::uint64_t bytes)
{
    return {Veskor::TestSupport::RenameFaultsLibrary(), Veskor::TestSupport::HoldAtWritten(prefix, bytes)};
}

// The environment of a run that stops (SIGSTOP) once that file holds `bytes`, for the test to act
// before it continues the run (SIGCONT) to its end.
std::vector<std::string> StopWhenWritten(std::uint64_t bytes)
{
    return {Veskor::TestSupport::RenameFaultsLibrary(), Veskor::TestSupport::StopAtWritten(kMainTemporary, bytes)};
}

// The moment of an interrupt: once the largest output's temporary file holds this many bytes.
struct Moment
{
    const char* name;
    std::uint64_t bytes;
};

void ExpectInterruptCleansUp(const Program& program, int signal, const Moment& moment)
{
    const TempDir folder;
    // Older outputs of the same names: an interrupted run must leave them as they were.
    for (const std::string& output : program.outputs) WriteFile(folder.File(output), "older " + output + "\n");
    const auto before = FolderContents(folder.Path());

    ProcessOptions options{folder.Path().string(), std::nullopt, false};
    options.environment = HoldWhenWritten(kMainTemporary, moment.bytes);
    Process run{program.arguments(SharedInputs()), options};
    const bool midRun =
        WaitForTemporaryFile(run, folder.Path(), kMainTemporary, static_cast<std::intmax_t>(moment.bytes));
    run.Signal(signal);
    const auto result = run.Wait();
    SCOPED_TRACE(result.output);
    ASSERT_TRUE(midRun) << "the run ended before it could be interrupted";
    EXPECT_EQ(result.exitCode, 128 + signal);
    EXPECT_EQ(Veskor::TestSupport::Lines(result.output).size(), 1U);
    EXPECT_THAT(result.output, HasSubstr("interrupted by SIG"));
    EXPECT_EQ(FolderContents(folder.Path()), before);
}

// The signals a table runs: all of them, or under ThreadSanitizer, where every run of a program
// takes many times as long, those of `fewer`: a signal of each kind the watcher tells apart is
// enough for the races that build looks for, and the other builds run them all.
std::vector<int> Signals([[maybe_unused]] std::vector<int> all, [[maybe_unused]] std::vector<int> fewer)
{
#if defined(TARNO_THREAD_SANITIZER)
    return fewer;
#else
    return all;
#endif
}

// Every program, each signal, at each moment.
TEST(Interrupt, RemovesTheRunsTemporaryFilesAndKeepsWhatWasThere)
{
    // As soon as the output is begun, and once records have reached it.
    const Moment moments[] = {{"begun", 0}, {"records written", 1 << 20}};
    for (const Program& program : kPrograms) {
        for (const int signal : Signals({SIGINT, SIGTERM, SIGHUP}, {SIGTERM})) {
            for (const Moment& moment : moments) {
                SCOPED_TRACE(program.name + ", " + strsignal(signal) + ", output " + moment.name);
                ExpectInterruptCleansUp(program, signal, moment);
            }
        }
    }
}

// Every other signal whose default is to end a process cleans up as SIGINT does: those that
// come from outside (job schedulers send some before a kill), the real-time ones and SIGSTKFLT,
// and those a fault of the program raises too (SIGSEGV and the like), sent by another process.
TEST(Interrupt, EveryFatalSignalCleansUpAsSigintDoes)
{
    struct Row
    {
        std::vector<int> signals;
        Moment moment;
    };
    // The newer ones once the workers run: one of them may be the thread that takes the signal.
    const Row rows[] = {
        {Signals({SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU}, {SIGQUIT}), {"begun", 0}},
        {Signals(
             {SIGRTMIN, SIGRTMIN + 3, SIGRTMAX, SIGSTKFLT, SIGTRAP, SIGBUS, SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGSYS},
             {SIGRTMIN, SIGSEGV}),
         {"records written", 1 << 20}}};
    for (const Program& program : {kPrograms[0], kPrograms[2]}) {
        for (const Row& row : rows) {
            for (const int signal : row.signals) {
                SCOPED_TRACE(program.name + ", " + strsignal(signal) + ", output " + row.moment.name);
                ExpectInterruptCleansUp(program, signal, row.moment);
            }
        }
    }
}

// Whether the folder holds exactly the outputs of a complete run, none of them a link.
void ExpectCompleteOutputs(const fs::path& folder, const Program& program, const std::set<std::string>& others = {})
{
    std::set<std::string> expected{program.outputs.begin(), program.outputs.end()};
    expected.insert(others.begin(), others.end());
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator{folder}) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, expected);
    for (const std::string& output : program.outputs) {
        std::error_code error;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / output, error))) << output;
        EXPECT_GT(fs::file_size(folder / output, error), 0U) << output;
    }
}

// Older files at every output name of `program`, each with its own bytes.
std::map<std::string, std::string> WriteOlderOutputs(const TempDir& folder, const Program& program)
{
    std::map<std::string, std::string> older;
    for (const std::string& output : program.outputs) {
        older[output] = "older " + output + "\n";
        WriteFile(folder.File(output), older[output]);
    }
    return older;
}

// The number of the rename that moves the `n`th output of `program` into place, over older files
// at every output name: each older file is first kept aside under a name of its own, which takes a
// rename (where it is linked, from its staging name; else the file itself).
long CommitRename(const Program& program, long n) { return static_cast<long>(program.outputs.size()) + n; }

// A signal that comes between two renames of the commit waits until every output is in place:
// the run then ends normally, complete, and says so. Every kind of signal that would end it: one
// from outside, real-time ones, SIGSTKFLT, and those a fault raises too, sent by another process.
TEST(Interrupt, ASignalBetweenTheRenamesLetsTheRunComplete)
{
    const Program& program = kPrograms[0];
    for (const int signal : Signals({SIGTERM, SIGRTMIN + 1, SIGRTMAX, SIGSTKFLT, SIGTRAP, SIGBUS, SIGSEGV, SIGABRT},
                                    {SIGTERM, SIGRTMIN + 1, SIGSEGV})) {
        SCOPED_TRACE(strsignal(signal));
        const TempDir folder;
        const auto older = WriteOlderOutputs(folder, program);
        ProcessOptions options{folder.Path().string(), std::nullopt, false};
        options.environment = {Veskor::TestSupport::RenameFaultsLibrary(),
                               Veskor::TestSupport::StopAtRename(CommitRename(program, 3))};
        Process run{program.arguments(SmallInputs()), options};
        ASSERT_TRUE(WaitUntilStopped(run));
        std::size_t replaced = 0;
        for (const auto& [output, bytes] : older) replaced += ReadFile(folder.File(output)) == bytes ? 0 : 1;
        EXPECT_EQ(replaced, 2U);
        run.Signal(signal);
        run.Signal(SIGCONT);
        const auto result = run.Wait();
        SCOPED_TRACE(result.output);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_THAT(result.output, HasSubstr("once this run's outputs were all in place"));
        ExpectCompleteOutputs(folder.Path(), program);
        for (const auto& [output, bytes] : older) EXPECT_NE(ReadFile(folder.File(output)), bytes) << output;
    }
}

// Memory that runs out once every output is in place ends nothing: the run has done all it was
// asked, and a failure's code would say that every file stands as it stood. Every program, from
// the last rename of its commit on, with older outputs at every name.
TEST(OutputsInPlace, MemoryThatRunsOutAfterTheCommitLetsTheRunComplete)
{
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        const TempDir folder;
        const auto older = WriteOlderOutputs(folder, program);
        ProcessOptions options{folder.Path().string(), std::nullopt, false};
        options.environment = {Veskor::TestSupport::RenameFaultsLibrary(),
                               Veskor::TestSupport::FailingAllocationsAfterRename(
                                   CommitRename(program, static_cast<long>(program.outputs.size())))};
        Process run{program.arguments(SmallInputs()), options};
        const auto result = run.Wait();
        SCOPED_TRACE(result.output);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_THAT(result.output, HasSubstr("WARN: 'out of memory, once this run's outputs were all in place; they "
                                             "are kept and the run ends'"));
        ExpectCompleteOutputs(folder.Path(), program);
        for (const auto& [output, bytes] : older) EXPECT_NE(ReadFile(folder.File(output)), bytes) << output;
    }
}

// Signals 32 and 33 are the C library's own: no program can take them to clean up, so the run
// lets the C library drop them when another process sends them, mid-run or between the renames of
// the commit, and ends complete.
TEST(Interrupt, TheCLibrarysOwnSignalsAreDroppedAndTheRunCompletes)
{
    for (const Program& program : {kPrograms[0], kPrograms[2]}) {
        for (const int signal : Signals({32, 33}, {32})) {
            for (const bool atRename : {false, true}) {
                SCOPED_TRACE(program.name + ", signal " + std::to_string(signal) +
                             (atRename ? ", between the renames" : ", mid-run"));
                const TempDir folder;
                const auto older = WriteOlderOutputs(folder, program);
                ProcessOptions options{folder.Path().string(), std::nullopt, false};
                options.environment =
                    atRename ? std::vector<std::string>{Veskor::TestSupport::RenameFaultsLibrary(),
                                                        Veskor::TestSupport::StopAtRename(CommitRename(program, 2))}
                             : StopWhenWritten(0);
                // Run to their end: the small inputs, signalled as soon as the output is begun.
                Process run{program.arguments(SmallInputs()), options};
                ASSERT_TRUE(WaitUntilStopped(run));
                run.Signal(signal);
                run.Signal(SIGCONT);
                const auto result = run.Wait();
                SCOPED_TRACE(result.output);
                EXPECT_EQ(result.signal, 0);
                EXPECT_EQ(result.exitCode, 0);
                ExpectCompleteOutputs(folder.Path(), program);
                for (const auto& [output, bytes] : older) EXPECT_NE(ReadFile(folder.File(output)), bytes) << output;
            }
        }
    }
}

// Whether every output stands as it stood (`older`) or is named in `message` as not put back,
// with what it holds now and the file that holds its older bytes, and nothing else is in the
// folder. Returns how many outputs the message names.
std::size_t ExpectPutBackOrNamed(const fs::path& folder, const std::map<std::string, std::string>& older,
                                 const std::string& message)
{
    static const std::regex notPutBack{R"((\S+) (holds this run's file|is missing), its older file is now ([^\s;']+))"};
    const std::string replaced = "this run's file";
    std::map<std::string, std::string> expected = older;
    std::size_t named = 0;
    for (std::sregex_iterator match{message.begin(), message.end(), notPutBack}, end; match != end; ++match) {
        const std::string output = (*match)[1];
        if (older.count(output) == 0) {
            ADD_FAILURE() << "not an output: " << output;
            continue;
        }
        ++named;
        if ((*match)[2] == "is missing") {
            expected.erase(output);
        } else {
            expected[output] = replaced;
        }
        expected[(*match)[3]] = older.at(output);
    }
    std::map<std::string, std::string> left;
    for (const auto& entry : fs::directory_iterator{folder}) {
        const std::string name = entry.path().filename().string();
        const std::string bytes = ReadFile(entry.path());
        const auto was = older.find(name);
        if (was != older.end() && bytes != was->second) {
            left[name] = bytes.empty() ? "empty" : replaced;
        } else {
            left[name] = bytes.size() > 100 ? std::to_string(bytes.size()) + " bytes" : bytes;
        }
    }
    EXPECT_EQ(left, expected);
    return named;
}

// The environment of a run whose renames `failing` fail, and that stops before rename `stop`.
std::vector<std::string> RenameFaults(const std::string& failing, long stop = 0)
{
    std::vector<std::string> environment{Veskor::TestSupport::RenameFaultsLibrary(),
                                         Veskor::TestSupport::FailingRenames(failing)};
    if (stop > 0) environment.push_back(Veskor::TestSupport::StopAtRename(stop));
    return environment;
}

// Renames that fail as on a failing disk, at each rename of the commit in turn, and the rename
// after it too (putting an output back): the run ends with 1, and every output either stands as
// it stood or is named in the message with what it holds now and the file that holds its older
// bytes. Nothing else is left. Where the last older file cannot be renamed from its staging name,
// it is renamed aside itself, and the run completes.
TEST(RenameFaults, EveryOutputIsPutBackOrNamedWithItsOlderFile)
{
    for (const Program& program : {kPrograms[0], kPrograms[2]}) {
        for (const int failing : {1, 2}) {
            // From the last older file's rename aside on: the commit's own renames begin after it.
            for (long first = CommitRename(program, 0);; ++first) {
                ASSERT_LT(first, 64) << "the run never got past its renames";
                SCOPED_TRACE(program.name + ", " + std::to_string(failing) + " renames failing from rename " +
                             std::to_string(first));
                const TempDir folder;
                const auto older = WriteOlderOutputs(folder, program);
                ProcessOptions options{folder.Path().string(), std::nullopt, false};
                options.environment = RenameFaults(
                    failing == 1 ? std::to_string(first) : std::to_string(first) + "," + std::to_string(first + 1));
                Process run{program.arguments(SmallInputs()), options};
                const auto result = run.Wait();
                SCOPED_TRACE(result.output);
                if (result.exitCode == 0) {
                    ExpectCompleteOutputs(folder.Path(), program);
                    // An older file whose staging name failed was renamed aside instead; after
                    // that, past the last rename.
                    if (first > CommitRename(program, 0)) break;
                    continue;
                }
                EXPECT_EQ(result.exitCode, 1);
                ExpectPutBackOrNamed(folder.Path(), older, result.output);
            }
        }
    }
}

// A file system that reports a failed write only when a file being written is closed: the run
// fails naming the file whose write failed, says nothing of a removal (every file it made is
// removed), and every output stands as it stood. A log file whose close fails costs a line on
// standard error, not the run.
TEST(CloseFaults, AFailedCloseIsAFailedWriteOfThatFile)
{
    struct Case
    {
        const char* name;
        std::string closing;  // part of the name of the files whose close fails
        int exitCode;
        std::string says;
    };
    const Case cases[] = {
        {"the index builder's scratch file", "out.non_passing.bam.vki.build.tmp-", 1,
         "VKI index builder ERROR: could not write the scratch file the index is built from:\n  file: "
         "out.non_passing.bam.vki\n  reason: Input/output error"},
        {"an index", "out.bam.vki.tmp-", 1, "could not write file:\n  file: out.bam.vki\n  reason: Input/output error"},
        {"a table", "out.summary.csv.tmp-", 1,
         "could not write file:\n  file: out.summary.csv\n  reason: Input/output error"},
        {"the log file", "run.log", 0,
         "log file ERROR: could not write the log file, its last lines may be lost:\n  file: run.log\n  reason: "
         "Input/output error"},
    };
    const Program& program = kPrograms[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir folder;
        const auto older = WriteOlderOutputs(folder, program);
        const auto before = FolderContents(folder.Path());
        std::vector<std::string> arguments = program.arguments(SmallInputs());
        arguments.insert(arguments.begin() + 2, {"--log-file", "run.log"});
        ProcessOptions options{folder.Path().string(), std::nullopt, false};
        options.environment = {Veskor::TestSupport::RenameFaultsLibrary(),
                               Veskor::TestSupport::FailingCloses(c.closing)};
        Process run{arguments, options};
        const auto result = run.Wait();
        const std::string log = ReadFile(folder.File("run.log"));
        SCOPED_TRACE(result.output + "\nlog:\n" + log);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_THAT(result.output + log, HasSubstr(c.says));
        EXPECT_THAT(result.output + log, ::testing::Not(HasSubstr("remove")));
        fs::remove(folder.File("run.log"));
        if (c.exitCode == 0) {
            ExpectCompleteOutputs(folder.Path(), program);
        } else {
            EXPECT_EQ(FolderContents(folder.Path()), before);
        }
    }
}

// A signal that waits for renames that fail, putting one back failing too: the run ends with
// the signal, and its one line names the output that was not put back and its older file.
TEST(RenameFaults, ASignalWaitingForThemNamesWhatWasNotPutBack)
{
    const Program& program = kPrograms[0];
    const TempDir folder;
    const auto older = WriteOlderOutputs(folder, program);
    ProcessOptions options{folder.Path().string(), std::nullopt, false};
    options.environment =
        RenameFaults(std::to_string(CommitRename(program, 3)) + "," + std::to_string(CommitRename(program, 4)),
                     CommitRename(program, 3));
    Process run{program.arguments(SmallInputs()), options};
    ASSERT_TRUE(WaitUntilStopped(run));
    run.Signal(SIGTERM);
    run.Signal(SIGCONT);
    const auto result = run.Wait();
    SCOPED_TRACE(result.output);
    EXPECT_EQ(result.exitCode, 128 + SIGTERM);
    EXPECT_EQ(Veskor::TestSupport::Lines(result.output).size(), 1U);
    EXPECT_THAT(result.output, HasSubstr("interrupted by SIGTERM while this run's outputs were moved into place; "
                                         "they are taken back, but not all: "));
    EXPECT_EQ(ExpectPutBackOrNamed(folder.Path(), older, result.output), 1U);
}

// A run started with a signal ignored (nohup, a background job) keeps ignoring it, and ends
// complete.
TEST(Interrupt, ASignalIgnoredAtStartStaysIgnored)
{
    for (const int signal : Signals({SIGHUP, SIGINT}, {SIGHUP})) {
        SCOPED_TRACE(strsignal(signal));
        const Program& program = kPrograms[0];
        const TempDir folder;
        std::string command = "trap '' " + std::to_string(signal) + "; exec";
        for (const std::string& argument : program.arguments(SharedInputs())) command += " '" + argument + "'";
        ProcessOptions options{folder.Path().string(), std::nullopt, false};
        options.environment = StopWhenWritten(0);
        Process run{{"/bin/sh", "-c", command}, options};
        ASSERT_TRUE(WaitUntilStopped(run));
        run.Signal(signal);
        run.Signal(SIGCONT);
        const auto result = run.Wait();
        SCOPED_TRACE(result.output);
        EXPECT_EQ(result.exitCode, 0);
        ExpectCompleteOutputs(folder.Path(), program);
    }
}

// Standard error a pipe nobody reads any more: the log lines are lost, the run is not.
TEST(Interrupt, ABrokenStandardErrorPipeDoesNotEndTheRun)
{
    int errors[2] = {-1, -1};
    ASSERT_EQ(::pipe2(errors, O_CLOEXEC), 0);
    ::close(errors[0]);
    for (const Program& program : {kPrograms[1], kPrograms[3]}) {
        SCOPED_TRACE(program.name);
        const TempDir folder;
        std::vector<std::string> arguments = program.arguments(SharedInputs());
        arguments.insert(arguments.begin() + 2, {"--log-level", "INFO"});
        ProcessOptions options{folder.Path().string(), std::nullopt, false};
        options.standardError = errors[1];
        Process run{arguments, options};
        const auto result = run.Wait();
        SCOPED_TRACE(result.output);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.signal, 0);
        ExpectCompleteOutputs(folder.Path(), program);
    }
    ::close(errors[1]);
}

// A symbolic link at an output name is replaced by the output, as mv does: what it points to
// keeps its bytes.
TEST(OutputNames, ALinkIsReplacedNeverWrittenThrough)
{
    for (const Program& program : {kPrograms[0], kPrograms[2]}) {
        SCOPED_TRACE(program.name);
        const TempDir folder;
        const TempDir elsewhere;
        std::set<std::string> victims;
        for (const std::string& output : program.outputs) {
            WriteFile(elsewhere.File(output), "the only copy of " + output + "\n");
            fs::create_symlink(elsewhere.File(output), folder.Path() / output);
        }
        const auto before = FolderContents(elsewhere.Path());
        Process run{program.arguments(SharedInputs()), ProcessOptions{folder.Path().string(), std::nullopt, false}};
        const auto result = run.Wait();
        SCOPED_TRACE(result.output);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(FolderContents(elsewhere.Path()), before);
        ExpectCompleteOutputs(folder.Path(), program);
    }
}

// What a test plants at every name a temporary or scratch file of the run could take.
enum class Planted
{
    LINKS,  // symbolic links to a victim file
    FILES,  // files of their own, as a run killed outright leaves an older output it had set aside
};

// Links or files planted at every name a temporary or scratch file of the run could take: planted
// before the program starts, for its process id, and again while it runs (a name chosen early and
// opened late would be taken over then). The run passes them by, where nameless files can be made
// and where its files are made by name: it completes, the victim and everything planted stay as
// they were, and nothing else is left.
void ExpectPlantedPassedBy(const Program& program, Planted what, bool nameless)
{
    const TempDir folder;
    const std::string victim = folder.File("victim");
    WriteFile(victim, "the only copy\n");

    ProcessOptions options{folder.Path().string(), std::nullopt, true};
    options.environment = StopWhenWritten(0);
    if (!nameless) options.environment.push_back(Veskor::TestSupport::NoNamelessFiles());
    Process run{program.arguments(SharedInputs()), options};
    std::set<std::string> planted;
    const auto plant = [&](int first, int last) {
        std::vector<std::string> stems;
        for (const std::string& output : program.outputs) {
            stems.push_back(output);
            // The index builder's scratch file, and the names of scratch files derived from a
            // temporary name.
            if (output.ends_with(".vki")) stems.push_back(output + ".build");
        }
        for (const std::string& stem : stems) {
            for (int n = first; n < last; ++n) {
                const std::string name = stem + ".tmp-" + std::to_string(run.Id()) + "-" + std::to_string(n);
                for (const std::string& entry : {name, name + ".gzi", name + ".build"}) {
                    if (fs::exists(fs::symlink_status(folder.Path() / entry))) continue;  // the run holds it
                    if (what == Planted::LINKS) {
                        fs::create_symlink(victim, folder.Path() / entry);
                    } else {
                        WriteFile(folder.File(entry), "the only copy of " + entry + "\n");
                    }
                    planted.insert(entry);
                }
            }
        }
    };
    plant(0, 8);
    run.Release();
    ASSERT_TRUE(WaitUntilStopped(run));
    plant(8, 64);
    run.Signal(SIGCONT);
    const auto result = run.Wait();
    SCOPED_TRACE(result.output);
    EXPECT_EQ(result.exitCode, 0);

    const std::string victimNow = ReadFile(victim);
    EXPECT_TRUE(victimNow == "the only copy\n") << "the victim now holds " << victimNow.size() << " bytes";
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator{folder.Path()}) {
        const std::string name = entry.path().filename().string();
        if (planted.count(name) == 0) left.insert(name);
    }
    for (const std::string& name : planted) {
        const fs::path path = folder.Path() / name;
        if (what == Planted::LINKS) {
            EXPECT_TRUE(fs::is_symlink(path)) << name;
            if (fs::is_symlink(path)) {
                EXPECT_EQ(fs::read_symlink(path), victim) << name;
            }
        } else {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << name;
            if (fs::exists(path)) {
                EXPECT_EQ(ReadFile(path), "the only copy of " + name + "\n");
            }
        }
    }
    std::set<std::string> expected{program.outputs.begin(), program.outputs.end()};
    expected.insert("victim");
    EXPECT_EQ(left, expected);
}

TEST(PlantedLinks, AreNeverWrittenThrough)
{
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        ExpectPlantedPassedBy(program, Planted::LINKS, true);
    }
}

// Where nameless files are missing (as on FUSE or NFS), a run makes its files under a staging name
// and renames them to their temporary names, never over what stands there: files another run left
// there keep what they hold, and so do links.
TEST(PlantedFiles, AreNeverReplacedWithOrWithoutNamelessFiles)
{
    for (const Program& program : kPrograms) {
        for (const bool nameless : {true, false}) {
            SCOPED_TRACE(program.name + (nameless ? ", nameless files" : ", no nameless files"));
            ExpectPlantedPassedBy(program, Planted::FILES, nameless);
            if (!nameless) ExpectPlantedPassedBy(program, Planted::LINKS, nameless);
        }
    }
}

// The entries of a folder whose names hold ".tmp-".
std::set<std::string> TemporaryNames(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator{folder}) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp-") != std::string::npos) names.insert(name);
    }
    return names;
}

// The names a message lists after `marker`: on one line, separated by ", " (a signal's line), or
// one a line after it (a failed run's lines).
std::set<std::string> NamesAfter(const std::string& output, const std::string& marker)
{
    std::set<std::string> names;
    for (const std::string& line : Veskor::TestSupport::Lines(output)) {
        const std::size_t at = line.find(marker);
        if (at == std::string::npos) continue;
        std::string rest = line.substr(at + marker.size());
        if (rest.ends_with("'")) rest.pop_back();
        for (std::size_t start = 0; start <= rest.size();) {
            const std::size_t end = std::min(rest.find(", ", start), rest.size());
            names.insert(rest.substr(start, end - start));
            start = end + 2;
        }
    }
    return names;
}

// A run whose output folder is made read-only under it, then signalled or left to fail at its
// end, cannot remove its temporary files: its last words name each one it leaves, instead of
// saying they are gone. Root may remove anything, so as root the run is the unprivileged user's.
TEST(LeftBehind, ARunThatCannotRemoveItsTemporaryFilesNamesThem)
{
    const TempDir folder;
    fs::permissions(folder.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    const Inputs& inputs = SharedInputs();
    for (const auto& [from, to] : {std::pair{inputs.Bam(), "in.bam"}, std::pair{inputs.Adapters(), "in.fasta"}}) {
        fs::copy_file(from, folder.File(to));
        fs::permissions(folder.File(to), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    const fs::path own = folder.Path() / "own";
    fs::create_directory(own);
    // Copies the unprivileged user can reach wherever the build is.
    const Veskor::TestSupport::UnprivilegedCopies copies{{BinPath("tarno"), Veskor::TestSupport::RenameFaultsPath()}};
    const std::string preload = "LD_PRELOAD=" + copies.Of(Veskor::TestSupport::RenameFaultsPath());
    std::vector<std::string> arguments{
        copies.Of(BinPath("tarno")), "split", "-j", "1", "../in.bam", "../in.fasta", "out.bam"};
    if (::geteuid() == 0) {
        const std::string unreachable = Veskor::TestSupport::WhyUnprivilegedUserCannotReach(
            {arguments[0], folder.Path().string(), copies.Of(Veskor::TestSupport::RenameFaultsPath())});
        if (!unreachable.empty()) GTEST_SKIP() << unreachable;
        ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0) << std::strerror(errno);
        arguments = Veskor::TestSupport::AsUnprivilegedUser(arguments);
    }
    struct Case
    {
        const char* name;
        int signal;          // 0: the run goes on to fail at its end
        std::string marker;  // what comes before the names
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, "this run's temporary files could not all be removed (Permission denied); left: "},
        {"no signal", 0, "  not removed (Permission denied): "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::permissions(own, fs::perms::owner_all);
        for (const auto& entry : fs::directory_iterator{own}) fs::remove(entry.path());
        // Signalled, the run is held until the signal ends it; else stopped while its folder is
        // made read-only, and continued to its end.
        ProcessOptions options{own.string(), std::nullopt, false};
        options.environment = {preload, c.signal != 0 ? Veskor::TestSupport::HoldAtWritten(kMainTemporary, 1 << 20)
                                                      : Veskor::TestSupport::StopAtWritten(kMainTemporary, 1 << 20)};
        Process run{arguments, options};
        const bool midRun =
            c.signal != 0 ? WaitForTemporaryFile(run, own, kMainTemporary, 1 << 20) : WaitUntilStopped(run);
        fs::permissions(own, fs::perms::owner_read | fs::perms::owner_exec);
        run.Signal(c.signal != 0 ? c.signal : SIGCONT);
        const auto result = run.Wait();
        SCOPED_TRACE(result.output);
        ASSERT_TRUE(midRun) << "the run ended before its folder could be made read-only";
        EXPECT_EQ(result.exitCode, c.signal != 0 ? 128 + c.signal : 1);
        EXPECT_THAT(result.output, ::testing::Not(HasSubstr("temporary files are removed")));
        const std::set<std::string> left = TemporaryNames(own);
        EXPECT_FALSE(left.empty());
        EXPECT_EQ(NamesAfter(result.output, c.marker), left);
    }
    fs::permissions(own, fs::perms::owner_all);
}

// A lock on a file as a live run holds one on each of its own (an open file description lock), for
// as long as this lives.
class HeldAsALiveRun
{
public:
    explicit HeldAsALiveRun(const std::string& name) : fd_{::open(name.c_str(), O_RDONLY | O_CLOEXEC)}
    {
        struct flock lock
        {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        if (fd_ < 0 || ::fcntl(fd_, F_OFD_SETLK, &lock) != 0) throw std::runtime_error{"cannot lock " + name};
    }
    ~HeldAsALiveRun() { ::close(fd_); }
    HeldAsALiveRun(const HeldAsALiveRun&) = delete;
    HeldAsALiveRun& operator=(const HeldAsALiveRun&) = delete;

private:
    int fd_;
};

// The arguments of `program` with its output "out.bam" in `folder` ("" or ending in '/').
std::vector<std::string> ArgumentsInFolder(const Program& program, const Inputs& inputs, const std::string& folder)
{
    std::vector<std::string> arguments = program.arguments(inputs);
    arguments.back() = folder + arguments.back();
    return arguments;
}

// Output folders the runs below write into: a plain one, and one whose name holds what a terminal
// would act on (a name in a shared folder reaches another user's terminal).
const std::string kOutputFolders[] = {"",
                                      "e\x1b]0;x\x07\x1b[2J\x9b"
                                      "31m/"};

// What a run ended outright left beside the outputs of a new run (files no live run holds a lock
// on, whatever their process number, here that of a live process too) is named in a warning, and
// left as it is: such files may hold the older outputs it kept aside. The files a live run holds,
// and those of other names, are no concern of the run.
TEST(LeftBehind, TheTemporaryFilesOfARunThatEndedOutrightAreNamedAndKept)
{
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone);
    const std::string alive = std::to_string(::getpid());
    for (const Program& program : {kPrograms[0], kPrograms[2]}) {
        for (const std::string& sub : kOutputFolders) {
            SCOPED_TRACE(program.name + " in " + Veskor::Utility::EscapedText(sub));
            const TempDir top;
            const fs::path folder = top.Path() / sub;
            fs::create_directories(folder);
            const std::vector<std::string> named{"out.bam.tmp-" + alive + "-3", "out.bam.tmp-" + dead + "-0",
                                                 "out.bam.vki.build.tmp-" + dead + "-2",
                                                 "out.bam.vki.tmp-" + dead + "-1"};
            const std::vector<std::string> others{"out.bam.tmp-" + alive + "-0", "other.bam.tmp-" + dead + "-0",
                                                  "out.bam.tmp-" + dead, "out.bam.vki.tmp-1-7",
                                                  "out.bamx.tmp-" + dead + "-0"};
            for (const std::string& name : named) WriteFile(folder / name, "kept " + name);
            for (const std::string& name : others) WriteFile(folder / name, "kept " + name);
            // A live run's, in this process's number space or another's (process 1 of a container).
            const HeldAsALiveRun live{(folder / others[0]).string()};
            const HeldAsALiveRun contained{(folder / others[3]).string()};
            Process run{ArgumentsInFolder(program, SmallInputs(), sub),
                        ProcessOptions{top.Path().string(), std::nullopt, false}};
            const auto result = run.Wait();
            SCOPED_TRACE(result.output);
            EXPECT_EQ(result.exitCode, 0);
            // Named in the order of their names, whichever process number sorts first.
            std::vector<std::string> sorted = named;
            std::sort(sorted.begin(), sorted.end());
            std::string list;
            for (const std::string& name : sorted) {
                list += (list.empty() ? "" : ", ") + Veskor::Utility::EscapedText(sub + name);
            }
            EXPECT_THAT(result.output, HasSubstr("| WARN | temporary files of a run that ended without removing them"));
            EXPECT_THAT(result.output, HasSubstr("this run leaves them as they are: " + list + ". "));
            EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
            EXPECT_EQ(Veskor::TestSupport::Lines(result.output).size(), 1U);
            for (const std::string& name : named) EXPECT_EQ(ReadFile(folder / name), "kept " + name);
            for (const std::string& name : others) EXPECT_EQ(ReadFile(folder / name), "kept " + name);
            std::set<std::string> planted{named.begin(), named.end()};
            planted.insert(others.begin(), others.end());
            ExpectCompleteOutputs(folder, program, planted);
        }
    }
}

// A run that comes to its outputs' folder while another process holds the folder's lock says, at
// the default log level, which lock file it waits for; once that is let go it completes.
TEST(LeftBehind, ARunWaitingForTheFolderLockSaysSo)
{
    for (const Program& program : {kPrograms[0], kPrograms[2]}) {
        for (const std::string& sub : kOutputFolders) {
            SCOPED_TRACE(program.name + " in " + Veskor::Utility::EscapedText(sub));
            const TempDir top;
            const fs::path folder = top.Path() / sub;
            fs::create_directories(folder);
            WriteFile(folder / ".tarno.lock", "");
            const int lock = ::open((folder / ".tarno.lock").c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(lock, 0);
            ASSERT_EQ(::flock(lock, LOCK_EX), 0);
            Process run{ArgumentsInFolder(program, SmallInputs(), sub),
                        ProcessOptions{top.Path().string(), std::nullopt, false}};
            EXPECT_TRUE(Veskor::TestSupport::WaitUntil(
                [&] { return !run.Running() || Veskor::TestSupport::WaitsForALock(run.Id()); }));
            ::close(lock);
            const auto result = run.Wait();
            SCOPED_TRACE(result.output);
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_THAT(result.output,
                        HasSubstr("| WARN | waiting for the lock file " +
                                  Veskor::Utility::EscapedText(sub + ".tarno.lock") + ", which another process holds"));
            EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
            EXPECT_EQ(Veskor::TestSupport::Lines(result.output).size(), 1U);
            ExpectCompleteOutputs(folder, program);
        }
    }
}

// A run with a log file that a signal ends says how it ended in the log as well as on standard
// error: stopped while it waits for its folder's lock (the run ends), and between the renames of
// its commit (the run completes).
TEST(Interrupt, TheLogFileSaysHowTheRunEnded)
{
    const Program& program = kPrograms[0];
    for (const bool betweenRenames : {false, true}) {
        SCOPED_TRACE(betweenRenames ? "between the renames" : "waiting for the folder's lock");
        const TempDir folder;
        WriteOlderOutputs(folder, program);
        std::vector<std::string> arguments = program.arguments(SmallInputs());
        arguments.insert(arguments.begin() + 2, {"--log-file", "run.log"});
        ProcessOptions options{folder.Path().string(), std::nullopt, false};
        int lock = -1;
        if (betweenRenames) {
            // The watcher takes the signal only when the run waits for it to settle, as late as
            // it may: the log must still say it.
            options.environment = {Veskor::TestSupport::RenameFaultsLibrary(),
                                   Veskor::TestSupport::StopAtRename(CommitRename(program, 3)),
                                   Veskor::TestSupport::LateSignals()};
        } else {
            WriteFile(folder.File(".tarno.lock"), "");
            lock = ::open(folder.File(".tarno.lock").c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(lock, 0);
            ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        }
        Process run{arguments, options};
        const bool there = betweenRenames ? WaitUntilStopped(run) : Veskor::TestSupport::WaitUntil([&] {
            return !run.Running() || Veskor::TestSupport::WaitsForALock(run.Id());
        });
        run.Signal(SIGTERM);
        if (betweenRenames) run.Signal(SIGCONT);
        const auto result = run.Wait();
        if (lock >= 0) ::close(lock);
        const std::string log = ReadFile(folder.File("run.log"));
        SCOPED_TRACE(result.output + "\nlog:\n" + log);
        ASSERT_TRUE(there);
        EXPECT_EQ(result.exitCode, betweenRenames ? 0 : 128 + SIGTERM);
        const std::string said = betweenRenames ? "interrupted by SIGTERM once this run's outputs were all in place"
                                                : "interrupted by SIGTERM; this run's temporary files are removed";
        EXPECT_THAT(result.output, HasSubstr(said));
        EXPECT_THAT(log, HasSubstr(betweenRenames ? "| WARN | " : "| FATAL | "));
        EXPECT_THAT(log, HasSubstr(said));
    }
}

// Why strace cannot inject faults into a program here (not installed, or no right to trace),
// empty when it can.
std::string WhyNoStrace()
{
    const auto probe = Veskor::TestSupport::RunShell("strace -f -qq -o /dev/null -e inject=getpid:retval=1 true");
    return probe.exitCode == 0 ? "" : "strace cannot trace here: " + probe.err;
}

// `arguments` run under strace with `injections` ("unlink,unlinkat:error=EROFS:when=2+"), its
// trace dropped.
std::vector<std::string> UnderStrace(const std::vector<std::string>& injections, std::vector<std::string> arguments)
{
    std::vector<std::string> traced{"/usr/bin/env", "strace", "-f", "-qq", "-o", "/dev/null"};
    for (const std::string& injection : injections) {
        traced.push_back("-e");
        traced.push_back("inject=" + injection);
    }
    traced.insert(traced.end(), arguments.begin(), arguments.end());
    return traced;
}

// How often `text` holds the file name `name` (not as the start of a longer number).
std::size_t Occurrences(const std::string& text, const std::string& name)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + name.size())) {
        const std::size_t end = at + name.size();
        if (end == text.size() || text[end] < '0' || text[end] > '9') ++count;
    }
    return count;
}

// A file system that fails around the commit, over an earlier run's outputs: removals that fail
// once the outputs are in place (a file system turned read-only right after the renames, or a
// removal refused for another reason), a rename that fails mid-commit with the removals after it.
// Every file the run leaves is named once, with its reason, and each one that holds an older
// output says whose. A failing file system fails the run, which says its renames may not survive;
// another reason leaves a complete run (exit 0) that warns of the older files. bam-roundtrip,
// which has no log, says the same on standard error.
TEST(CommitFaults, EveryFileLeftIsNamedOnceWithWhatItHolds)
{
    const std::string noStrace = WhyNoStrace();
    if (!noStrace.empty()) GTEST_SKIP() << noStrace;
    struct Case
    {
        const char* name;
        std::vector<std::string> injections;
        int exitCode;
        std::string says;       // in the output
        std::string olderMark;  // how a file holding an older output is marked, around the output's name
        bool outputsNew;        // every output holds this run's file
        std::string sub;        // the outputs' folder below the run's ("" or ending in '/')
    };
    const Case cases[] = {
        {"read-only after the renames",
         {"unlink,unlinkat:error=EROFS:when=2+"},
         1,
         "this run's outputs were moved into place, but the file system failed right after (Read-only file system): "
         "the renames may not survive its recovery",
         "not removed (Read-only file system), the older file of %: ",
         true,
         ""},
        {"an I/O error after the renames",
         {"unlink,unlinkat:error=EIO:when=2+"},
         1,
         "but the file system failed right after (Input/output error)",
         "not removed (Input/output error), the older file of %: ",
         true,
         ""},
        {"a damaged file system after the renames",
         {"unlink,unlinkat:error=EUCLEAN:when=2+"},
         1,
         "but the file system failed right after (Structure needs cleaning)",
         "not removed (Structure needs cleaning), the older file of %: ",
         true,
         ""},
        {"a rename failing mid-commit, then the removals",
         {"rename:error=EROFS:when=3", "unlink,unlinkat:error=EROFS:when=2+"},
         1,
         "could not move a finished output into place",
         "not removed (Read-only file system), the older file of %: ",
         false,
         ""},
        {"removals refused after the renames",
         {"unlink:error=EACCES:when=2+"},
         0,
         "this run's outputs are all in place, but files it kept aside while it moved them there could not be "
         "removed",
         " (the older file of %; Permission denied)",
         true,
         ""},
        {"removals refused after the renames, in a folder whose name would drive a terminal",
         {"unlink:error=EACCES:when=2+"},
         0,
         "this run's outputs are all in place, but files it kept aside while it moved them there could not be "
         "removed",
         " (the older file of %; Permission denied)",
         true,
         kOutputFolders[1]},
    };
    for (const Program& program : {kPrograms[0], kPrograms[4]})
        for (const Case& c : cases) {
            // The third rename of a run of two outputs never comes.
            if (program.outputs.size() < 3 && c.injections.size() > 1) continue;
            SCOPED_TRACE(program.name + ": " + c.name);
            const TempDir top;
            const fs::path folder = top.Path() / c.sub;
            fs::create_directories(folder);
            std::map<std::string, std::string> older;
            for (const std::string& output : program.outputs) {
                older[output] = "older " + output + "\n";
                WriteFile(folder / output, older[output]);
            }
            Process run{UnderStrace(c.injections, ArgumentsInFolder(program, SmallInputs(), c.sub)),
                        ProcessOptions{top.Path().string(), std::nullopt, false}};
            const auto result = run.Wait();
            SCOPED_TRACE(result.output);
            EXPECT_EQ(result.exitCode, c.exitCode);
            EXPECT_THAT(result.output, HasSubstr(c.says));
            EXPECT_EQ(Veskor::TestSupport::RawControlByte(result.output), "");
            std::size_t olderNamed = 0;
            for (const auto& entry : fs::directory_iterator{folder}) {
                const std::string name = entry.path().filename().string();
                if (older.count(name) != 0) {
                    EXPECT_EQ(ReadFile(entry.path()) != older.at(name), c.outputsNew) << name;
                    continue;
                }
                // Each file left, once (the lock file too, where the run fails); an older output as such.
                if (c.exitCode == 0 && name == ".tarno.lock") continue;
                EXPECT_EQ(Occurrences(result.output, name), 1U) << name;
                const std::string bytes = ReadFile(entry.path());
                for (const auto& [output, olderBytes] : older) {
                    if (bytes != olderBytes) continue;
                    std::string mark = c.olderMark;
                    mark.replace(mark.find('%'), 1, Veskor::Utility::EscapedText(c.sub + output));
                    EXPECT_THAT(result.output, HasSubstr(mark.front() == ' ' ? name + mark : mark + name)) << name;
                    ++olderNamed;
                }
            }
            EXPECT_GT(olderNamed, 0U);
        }
}

// The environment of a run that stops itself at each of its first renames and right after each
// file it creates beside its outputs: at every moment a name of it may appear.
std::vector<std::string> StopAtEveryNewName()
{
    std::string renames;
    for (int rename = 1; rename <= 64; ++rename) renames += (renames.empty() ? "" : ",") + std::to_string(rename);
    return {Veskor::TestSupport::RenameFaultsLibrary(), "TARNO_TEST_STOP_AT_RENAME=" + renames,
            Veskor::TestSupport::StopAtCreate("/out.")};
}

// Runs split into `folder` over older outputs with `environment` (RenameFaults.h), which stops it
// at chosen moments: at each stop a search for the files of ended runs beside its outputs finds
// none, then the run goes on; it completes. Returns how often it stopped.
std::size_t ExpectALiveRunIsNeverCalledEnded(const fs::path& folder, const std::vector<std::string>& environment)
{
    const Program& program = kPrograms[0];
    for (const std::string& output : program.outputs) WriteFile(folder / output, "older " + output + "\n");
    std::vector<std::string> outputs;
    for (const std::string& output : program.outputs) outputs.push_back((folder / output).string());
    std::vector<std::string> arguments = program.arguments(SmallInputs());
    arguments.back() = (folder / "out.bam").string();
    ProcessOptions options{folder.string(), std::nullopt, false};
    options.environment = environment;
    Process run{arguments, options};
    std::size_t stops = 0;
    while (WaitUntilStopped(run)) {
        ++stops;
        EXPECT_EQ(Veskor::Utility::TemporariesOfEndedRuns(outputs), std::vector<std::string>{}) << "stop " << stops;
        run.Signal(SIGCONT);
    }
    const auto result = run.Wait();
    SCOPED_TRACE(result.output);
    EXPECT_EQ(result.exitCode, 0);
    ExpectCompleteOutputs(folder, program);
    return stops;
}

// Whether the file system makes nameless files or not, another run looking for the files of ended
// runs never sees one of a live run's unlocked, at any moment a name of it appears: neither a
// temporary file it makes by name nor an older output it keeps aside. Where nameless files can be
// made, none is made by name: a run killed outright just then would leave a file no search names.
TEST(LeftBehind, ALiveRunsFilesAreNeverCalledAnEndedRunsWithOrWithoutNamelessFiles)
{
    for (const bool nameless : {true, false}) {
        SCOPED_TRACE(nameless ? "nameless files" : "no nameless files");
        const TempDir folder;
        std::vector<std::string> environment = StopAtEveryNewName();
        if (!nameless) environment.push_back(Veskor::TestSupport::NoNamelessFiles());
        EXPECT_GT(ExpectALiveRunIsNeverCalledEnded(folder.Path(), environment), kSplitOutputs.size());
    }
    const TempDir folder;
    EXPECT_EQ(ExpectALiveRunIsNeverCalledEnded(folder.Path(), {Veskor::TestSupport::RenameFaultsLibrary(),
                                                               Veskor::TestSupport::StopAtCreate("/out.")}),
              0U);
}

// An ext2 file system in an image file, mounted through FUSE below a test's folder for as long as
// this lives: a file system that makes no nameless file and gives each hard link a lock of its own.
class FuseMount
{
public:
    explicit FuseMount(const fs::path& folder) : image_{folder / "ext2.img"}, mounted_{folder / "mnt"}
    {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why_ = std::string{"no FUSE device here: "} + std::strerror(errno);
            return;
        }
        fs::create_directory(mounted_);
        const auto made = Veskor::TestSupport::RunShell("truncate -s 16M '" + image_.string() +
                                                        "' && mkfs.ext2 -q -F '" + image_.string() + "' && fuse2fs '" +
                                                        image_.string() + "' '" + mounted_.string() + "'");
        if (made.exitCode != 0) {
            why_ = "no ext2 image can be mounted through FUSE here (fuse2fs): " + made.out + made.err;
            return;
        }
        isMounted_ = true;
    }
    ~FuseMount()
    {
        if (isMounted_) Veskor::TestSupport::RunShell("umount '" + mounted_.string() + "'");
    }
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    // Why there is no mount, empty when there is one.
    const std::string& WhyNot() const { return why_; }
    const fs::path& Folder() const { return mounted_; }

private:
    fs::path image_;
    fs::path mounted_;
    std::string why_;
    bool isMounted_ = false;
};

// As above, on a FUSE file system whose hard links do not share a lock and which makes no
// nameless file: another run never calls a live run's files an ended run's there either.
TEST(LeftBehind, ALiveRunsFilesAreNeverCalledAnEndedRunsWhereHardLinksHaveLocksOfTheirOwn)
{
    const TempDir folder;
    const FuseMount fuse{folder.Path()};
    if (!fuse.WhyNot().empty()) GTEST_SKIP() << fuse.WhyNot();
    const fs::path run = fuse.Folder() / "run";  // beside the file system's lost+found
    fs::create_directory(run);
    EXPECT_GT(ExpectALiveRunIsNeverCalledEnded(run, StopAtEveryNewName()), kSplitOutputs.size());
}

// A run killed outright in a container of its own (process 1 there) leaves its temporary files;
// a later run names them, on the host (where a process 1 lives) and in a container of its own
// (where it is process 1 itself). What decides is that no run holds them, not a process number.
TEST(LeftBehind, TheFilesOfARunKilledInAContainerAreNamedFromEverywhere)
{
    const auto probe = Veskor::TestSupport::RunShell("unshare -pf --kill-child --mount-proc true");
    if (probe.exitCode != 0) GTEST_SKIP() << "no process namespace can be made here: " << probe.err;
    const Program& program = kPrograms[0];
    const TempDir folder;
    const auto inContainer = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"/usr/bin/env", "unshare", "-pf", "--kill-child", "--mount-proc"});
        return arguments;
    };
    {
        ProcessOptions options{folder.Path().string(), std::nullopt, false};
        options.environment = HoldWhenWritten("out.bam.tmp-1-", 1 << 16);
        Process killed{inContainer(program.arguments(SharedInputs())), options};
        ASSERT_TRUE(WaitForTemporaryFile(killed, folder.Path(), "out.bam.tmp-1-", 1 << 16));
        killed.Signal(SIGKILL);
        killed.Wait();
    }
    std::set<std::string> left = TemporaryNames(folder.Path());
    ASSERT_FALSE(left.empty());
    std::string list;
    for (const std::string& name : left) list += (list.empty() ? "" : ", ") + name;
    for (const bool contained : {false, true}) {
        SCOPED_TRACE(contained ? "from a container" : "from the host");
        std::vector<std::string> arguments = program.arguments(SmallInputs());
        Process run{contained ? inContainer(arguments) : arguments,
                    ProcessOptions{folder.Path().string(), std::nullopt, false}};
        const auto result = run.Wait();
        SCOPED_TRACE(result.output);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_THAT(result.output, HasSubstr("this run leaves them as they are: " + list + ". "));
        EXPECT_EQ(TemporaryNames(folder.Path()), left);
    }
}

// Another user's live run, stopped between its renames with the older outputs kept aside: an
// unprivileged user's run into the same folder never calls its files an ended run's, those it
// may read (it sees their locks) nor those it may not open (the older outputs, the user's own
// 0600 files). A file no run holds is named all the same.
TEST(LeftBehind, AnotherUsersLiveRunIsNeverCalledEnded)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as two users";
    const TempDir top;
    fs::permissions(top.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const Veskor::TestSupport::UnprivilegedCopies copies{{BinPath("tarno")}};
    const std::string unreachable =
        Veskor::TestSupport::WhyUnprivilegedUserCannotReach({copies.Of(BinPath("tarno")), top.Path().string()});
    if (!unreachable.empty()) GTEST_SKIP() << unreachable;
    const fs::path folder = top.Path() / "shared";
    fs::create_directory(folder);
    const Program& program = kPrograms[0];
    for (const std::string& output : program.outputs) {
        WriteFile(folder / output, "older " + output + "\n");
        fs::permissions(folder / output, fs::perms::owner_read | fs::perms::owner_write);
    }
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string ended = "out.summary.csv.tmp-" + std::to_string(gone) + "-0";
    WriteFile(folder / ended, "cut short");
    ProcessOptions options{folder.string(), std::nullopt, false};
    options.environment = {Veskor::TestSupport::RenameFaultsLibrary(),
                           Veskor::TestSupport::StopAtRename(CommitRename(program, 2))};
    Process live{program.arguments(SmallInputs()), options};
    ASSERT_TRUE(WaitUntilStopped(live));
    const std::set<std::string> held = TemporaryNames(folder);
    std::size_t unreadable = 0;
    for (const std::string& name : held) {
        const fs::perms perms = fs::status(folder / name).permissions();
        unreadable += (perms & fs::perms::others_read) == fs::perms::none ? 1 : 0;
    }
    // The run, the copy of inputs it reads, and the folder: readable to the other user, not writable.
    for (const std::string& input : {SmallInputs().Bam(), SmallInputs().Adapters()}) {
        fs::copy_file(input, top.Path() / fs::path{input}.filename());
        fs::permissions(top.Path() / fs::path{input}.filename(),
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    Process other{
        Veskor::TestSupport::AsUnprivilegedUser(
            {copies.Of(BinPath("tarno")), "split", "-j", "1", fs::path{SmallInputs().Bam()}.filename().string(),
             fs::path{SmallInputs().Adapters()}.filename().string(), "shared/out.bam"}),
        ProcessOptions{top.Path().string(), std::nullopt, false}};
    const auto result = other.Wait();
    live.Signal(SIGCONT);
    const auto liveResult = live.Wait();
    SCOPED_TRACE(result.output);
    EXPECT_EQ(result.exitCode, 1);  // it may not write into the folder
    EXPECT_THAT(result.output, HasSubstr("this run leaves them as they are: shared/" + ended + ". "));
    for (const std::string& name : held) {
        if (name != ended) {
            EXPECT_EQ(result.output.find(name), std::string::npos) << name;
        }
    }
    EXPECT_GT(unreadable, 0U) << ::testing::PrintToString(held);
    EXPECT_GT(held.size(), unreadable + 1);
    EXPECT_EQ(liveResult.exitCode, 0) << liveResult.output;
}

}  // namespace
