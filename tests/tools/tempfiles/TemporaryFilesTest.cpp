// The temporary files of every program that writes BAM output, seen from outside: an interrupt
// (SIGINT, SIGTERM, SIGHUP) in the middle of a run removes them all, keeps what stood at the
// output names, and ends the run with 128 + the signal's number; links planted at the names a
// run's temporary files may take are never written through.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/Command.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/Simulation.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Veskor::TestSupport::BinPath;
using Veskor::TestSupport::FolderContents;
using Veskor::TestSupport::Process;
using Veskor::TestSupport::ProcessOptions;
using Veskor::TestSupport::ReadFile;
using Veskor::TestSupport::TempDir;
using Veskor::TestSupport::WriteFile;

// Reads enough for runs of most of a second, and what split wrote from them for undo; made once
// for all tests.
using Inputs = Veskor::TestSupport::SharedSplitReads;

const Inputs& SharedInputs() { return Inputs::Of("--reads 4000 --random-fraction 0.2 --seed 3"); }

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

// Waits while the run goes on until its largest output's temporary file holds `bytes`; false
// when the run ended first.
bool WaitForTemporaryFile(Process& run, const fs::path& folder, const std::string& prefix, std::intmax_t bytes)
{
    while (run.Running()) {
        if (TemporarySize(folder, prefix) >= bytes) return true;
        std::this_thread::sleep_for(std::chrono::microseconds{500});
    }
    return false;
}

// The moment of an interrupt: once the largest output's temporary file holds this many bytes.
struct Moment
{
    const char* name;
    std::intmax_t bytes;
};

void ExpectInterruptCleansUp(const Program& program, int signal, const Moment& moment)
{
    const TempDir folder;
    // Older outputs of the same names: an interrupted run must leave them as they were.
    for (const std::string& output : program.outputs) WriteFile(folder.File(output), "older " + output + "\n");
    const auto before = FolderContents(folder.Path());

    Process run{program.arguments(SharedInputs()), ProcessOptions{folder.Path().string(), std::nullopt, false}};
    const bool midRun = WaitForTemporaryFile(run, folder.Path(), kMainTemporary, moment.bytes);
    run.Signal(signal);
    const auto result = run.Wait();
    SCOPED_TRACE(result.output);
    ASSERT_TRUE(midRun) << "the run ended before it could be interrupted";
    EXPECT_EQ(result.exitCode, 128 + signal);
    EXPECT_EQ(Veskor::TestSupport::Lines(result.output).size(), 1U);
    EXPECT_THAT(result.output, HasSubstr("interrupted by SIG"));
    EXPECT_EQ(FolderContents(folder.Path()), before);
}

// Every program, each signal, at each moment.
TEST(Interrupt, RemovesTheRunsTemporaryFilesAndKeepsWhatWasThere)
{
    // As soon as the output is begun, and once records have reached it.
    const Moment moments[] = {{"begun", 0}, {"records written", 1 << 20}};
    for (const Program& program : kPrograms) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            for (const Moment& moment : moments) {
                SCOPED_TRACE(program.name + ", " + strsignal(signal) + ", output " + moment.name);
                ExpectInterruptCleansUp(program, signal, moment);
            }
        }
    }
}

// The other signals that end a process by default and come from outside (job schedulers send
// some before a kill) clean up as SIGINT does.
TEST(Interrupt, EveryFatalSignalCleansUpAsSigintDoes)
{
    const Moment begun{"begun", 0};
    for (const Program& program : {kPrograms[0], kPrograms[2]}) {
        for (const int signal : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU}) {
            SCOPED_TRACE(program.name + ", " + strsignal(signal));
            ExpectInterruptCleansUp(program, signal, begun);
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

// A run started with a signal ignored (nohup, a background job) keeps ignoring it, and ends
// complete.
TEST(Interrupt, ASignalIgnoredAtStartStaysIgnored)
{
    for (const int signal : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        const Program& program = kPrograms[0];
        const TempDir folder;
        std::string command = "trap '' " + std::to_string(signal) + "; exec";
        for (const std::string& argument : program.arguments(SharedInputs())) command += " '" + argument + "'";
        Process run{{"/bin/sh", "-c", command}, ProcessOptions{folder.Path().string(), std::nullopt, false}};
        ASSERT_TRUE(WaitForTemporaryFile(run, folder.Path(), kMainTemporary, 0));
        run.Signal(signal);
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

// Symbolic links to a victim file at every name a temporary or scratch file of the run could
// take: planted before the program starts, for its process id, and again while it runs (a name
// chosen early and opened late would be taken over then). The run passes them by: it completes,
// the victim and the links stay as they were, and nothing else is left.
void ExpectPlantedLinksPassedBy(const Program& program)
{
    const TempDir folder;
    const std::string victim = folder.File("victim");
    WriteFile(victim, "the only copy\n");

    Process run{program.arguments(SharedInputs()), ProcessOptions{folder.Path().string(), std::nullopt, true}};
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
                for (const std::string& link : {name, name + ".gzi", name + ".build"}) {
                    std::error_code taken;  // a name the run already holds
                    fs::create_symlink(victim, folder.Path() / link, taken);
                    if (!taken) planted.insert(link);
                }
            }
        }
    };
    plant(0, 8);
    run.Release();
    ASSERT_TRUE(WaitForTemporaryFile(run, folder.Path(), kMainTemporary, 0));
    plant(8, 64);
    const auto result = run.Wait();
    SCOPED_TRACE(result.output);
    EXPECT_EQ(result.exitCode, 0);

    const std::string victimNow = ReadFile(victim);
    EXPECT_TRUE(victimNow == "the only copy\n") << "the victim now holds " << victimNow.size() << " bytes";
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator{folder.Path()}) {
        const std::string name = entry.path().filename().string();
        if (planted.count(name) == 0) {
            left.insert(name);
            continue;
        }
        EXPECT_TRUE(entry.is_symlink()) << name;
        EXPECT_EQ(fs::read_symlink(entry.path()), victim) << name;
    }
    std::set<std::string> expected{program.outputs.begin(), program.outputs.end()};
    expected.insert("victim");
    EXPECT_EQ(left, expected);
}

TEST(PlantedLinks, AreNeverWrittenThrough)
{
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        ExpectPlantedLinksPassedBy(program);
    }
}

}  // namespace
