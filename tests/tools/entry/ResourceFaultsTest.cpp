// Every program when memory or threads run out where the system gives no address-space limit to
// name: allocations and thread creations refused from a chosen one on (the preload of
// RenameFaults.h), and a process limit. Each run ends in bounded time with the memory code and
// its words, or says what refused its thread, and leaves nothing behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Command.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/RenameFaults.h"
#include "tests/support/Simulation.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Veskor::TestSupport::BinPath;
using Veskor::TestSupport::Process;
using Veskor::TestSupport::ProcessOptions;
using Veskor::TestSupport::ProcessResult;
using Veskor::TestSupport::ReadFile;
using Veskor::TestSupport::SplitReads;
using Veskor::TestSupport::TempDir;

// The sanitizers' runtimes must come first in a program and keep their own allocator: no preload
// reaches them, and their shadow memory leaves no room for a limit.
#if defined(TARNO_ADDRESS_SANITIZER) || defined(TARNO_THREAD_SANITIZER)
constexpr bool kFaultsApply = false;
#else
constexpr bool kFaultsApply = true;
#endif

// A program's command line, its inputs named in full, its outputs in the folder it runs in.
struct Command
{
    const char* name;
    std::vector<std::string> words;
    bool threaded = true;  // it makes threads of its own besides the interrupt watcher and logger
};

// Every program of build/bin with the threads it runs with at most, on `reads`.
std::vector<Command> Commands(const SplitReads& reads)
{
    const std::string tarno = BinPath("tarno");
    return {
        {"split -j 8", {tarno, "split", "-j", "8", reads.Bam(), reads.Adapters(), "out.bam"}},
        {"split -j 1", {tarno, "split", "-j", "1", reads.Bam(), reads.Adapters(), "out.bam"}, false},
        {"undo -j 8", {tarno, "undo", "-j", "8", reads.Segments(), "undone.bam"}},
        {"undo -j 1", {tarno, "undo", "-j", "1", reads.Segments(), "undone.bam"}, false},
        {"bam-roundtrip", {BinPath("bam-roundtrip"), "-j", "4", reads.Segments(), "copy.bam"}},
        {"simulate-reads",
         {BinPath("simulate-reads"), "--seed", "2", "--reads", "10", "--kinetics", "--pulse-tags", "q"},
         false},
        {"segment-reads", {BinPath("segment-reads"), "-j", "4", reads.Adapters(), reads.Reads().ReadsFasta()}},
    };
}

// `command` run in a new folder with `environment` (the preload's entries), and whether that folder
// is empty afterwards.
struct FaultedRun
{
    ProcessResult result;
    bool leftNothing = false;
};

FaultedRun RunWithFaults(const Command& command, const std::vector<std::string>& environment)
{
    const TempDir folder;
    ProcessOptions options;
    options.directory = folder.Path().string();
    options.environment = environment;
    options.environment.push_back(Veskor::TestSupport::RenameFaultsLibrary());
    Process process{command.words, options};
    FaultedRun run{process.Wait(Veskor::TestSupport::kTestDeadline)};
    run.leftNothing = std::filesystem::is_empty(folder.Path());
    return run;
}

class ResourceFaultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!kFaultsApply) GTEST_SKIP() << "the sanitizers' runtimes take no preloaded allocator";
    }
};

// Allocations that fail, wherever the run makes them (the BAM library's opens, header and record
// reads, tag edits, index reads, its pool's workers): the memory code and "out of memory", never a
// file blamed, never the system's "Cannot allocate memory" as a reason of a file's error.
TEST_F(ResourceFaultsTest, AllocationsThatFailEndEveryProgramWithTheMemoryCode)
{
    const SplitReads reads{"--seed 5 --reads 20 --kinetics --pulse-tags --drop-internal-fraction 0.2"};
    struct Fault
    {
        unsigned long from;
        std::size_t bytes;
    };
    // Small allocations early, and the large ones (stream and block buffers) one by one.
    const Fault faults[] = {{10, 0},     {100, 0},    {1000, 0},  {1, 4096},   {10, 4096}, {30, 4096},
                            {100, 4096}, {300, 4096}, {1, 65536}, {10, 65536}, {30, 65536}};
    for (const Command& command : Commands(reads)) {
        for (const Fault& fault : faults) {
            const FaultedRun run =
                RunWithFaults(command, {Veskor::TestSupport::FailingAllocations(fault.from, fault.bytes)});
            SCOPED_TRACE(std::string{command.name} + ", allocations of " + std::to_string(fault.bytes) +
                         " bytes failing from " + std::to_string(fault.from) + " on:\n" + run.result.output);
            // segment-reads makes fewer large allocations than the later rows fail.
            if (run.result.exitCode == 0 && std::string{command.name} == "segment-reads") continue;
            EXPECT_EQ(run.result.exitCode, 12);
            EXPECT_THAT(run.result.output, HasSubstr("out of memory"));
            EXPECT_THAT(run.result.output, Not(HasSubstr("Cannot allocate memory")));
            EXPECT_THAT(run.result.output, Not(HasSubstr("bad_alloc")));
            EXPECT_TRUE(run.leftNothing);
        }
    }
}

// One allocation that fails while memory comes back: in a worker of the BAM library's pool, its
// reader goes on alone past the blocks the workers held. undo at 8 threads then either writes
// what it writes without the fault or stops with the memory code; never a record of another read,
// told as an index that does not match its file, nor a good file told as corrupt.
TEST_F(ResourceFaultsTest, OneFailedAllocationNeverMakesAGoodFileLookBad)
{
    const SplitReads reads{"--seed 21 --reads 40 --kinetics --per-base-tags --drop-internal-fraction 0.2"};
    const Command undo = Commands(reads)[2];
    // What undo writes (its records) where nothing fails.
    const auto records = [&undo](const std::vector<std::string>& environment, ProcessResult& result) {
        const TempDir folder;
        ProcessOptions options;
        options.directory = folder.Path().string();
        options.environment = environment;
        Process process{undo.words, options};
        result = process.Wait(Veskor::TestSupport::kTestDeadline);
        if (result.exitCode != 0) return std::filesystem::is_empty(folder.Path()) ? std::string{} : std::string{"left"};
        return Veskor::TestSupport::RunShell("samtools view --no-PG " + folder.File("undone.bam")).out;
    };
    ProcessResult clean;
    const std::string expected = records({}, clean);
    ASSERT_EQ(clean.exitCode, 0) << clean.output;
    ASSERT_FALSE(expected.empty());
    for (unsigned long from = 200; from <= 24000; from += 600) {
        ProcessResult result;
        const std::string written = records(
            {Veskor::TestSupport::FailingAllocations(from, 0, 1), Veskor::TestSupport::RenameFaultsLibrary()}, result);
        SCOPED_TRACE("allocation " + std::to_string(from) + " failing:\n" + result.output);
        if (result.exitCode == 12) {
            EXPECT_THAT(result.output, HasSubstr("out of memory"));
            EXPECT_TRUE(written.empty()) << "files left behind";
            continue;
        }
        // The C library's own allocation for a new thread: its reason, as the system gives it.
        if (result.exitCode == 1 && result.output.find("could not create a thread") != std::string::npos) {
            EXPECT_THAT(result.output, HasSubstr("reason: Resource temporarily unavailable"));
            continue;
        }
        ASSERT_EQ(result.exitCode, 0);
        EXPECT_TRUE(written == expected) << "other records written";
    }
}

// A thread that the system refuses, whoever makes it (a worker, the logger, the BAM library's pool
// and the reader thread it starts without checking that it started): the run ends, never waits
// for a thread that does not run, and says why in a reason line; the memory code where memory was
// the reason.
TEST_F(ResourceFaultsTest, AThreadThatCannotStartEndsTheRunWithItsReason)
{
    const SplitReads reads{"--seed 5 --reads 20 --kinetics --drop-internal-fraction 0.2"};
    for (const Command& command : Commands(reads)) {
        if (!command.threaded) continue;
        // Every creation from the first on, until one past the last the run makes, with either error
        // in turn.
        for (unsigned long from = 1;; ++from) {
            ASSERT_LT(from, 100U) << command.name << " makes more threads than it asked for";
            const int error = from % 2 == 1 ? EAGAIN : ENOMEM;
            const FaultedRun run = RunWithFaults(command, {Veskor::TestSupport::FailingThreads(from, error)});
            SCOPED_TRACE(std::string{command.name} + ", threads failing from " + std::to_string(from) + " on with " +
                         std::to_string(error) + ":\n" + run.result.output);
            if (run.result.exitCode == 0) break;
            if (error == EAGAIN) {
                EXPECT_EQ(run.result.exitCode, 1);
                EXPECT_THAT(run.result.output, HasSubstr("could not create a thread"));
                EXPECT_THAT(run.result.output, HasSubstr("reason: Resource temporarily unavailable"));
            } else {
                EXPECT_EQ(run.result.exitCode, 12);
                EXPECT_THAT(run.result.output, HasSubstr("out of memory: a thread could not be created"));
            }
            EXPECT_TRUE(run.leftNothing);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// One thread that the system refuses once, and would make a moment later: the run goes on without
// it where it can do without (the interrupt watcher's helpers), else ends with the system's own
// reason, whichever thread it was; above all it never waits for a thread that was never made,
// which the BAM library's reader did when the system made a thread again by the time it was
// asked why.
TEST_F(ResourceFaultsTest, AThreadRefusedOnceNeverLeavesTheRunWaiting)
{
    const SplitReads reads{"--seed 5 --reads 20 --kinetics --drop-internal-fraction 0.2"};
    const TempDir counts;
    int commandNumber = 0;
    for (const Command& command : Commands(reads)) {
        if (!command.threaded) continue;
        const std::string countFile = counts.File(std::to_string(++commandNumber) + ".count");
        const FaultedRun counted = RunWithFaults(command, {Veskor::TestSupport::CountedThreads(countFile)});
        ASSERT_EQ(counted.result.exitCode, 0) << command.name << ":\n" << counted.result.output;
        const unsigned long creations = std::stoul(ReadFile(countFile));
        ASSERT_GT(creations, 2U) << command.name;
        for (unsigned long refused = 1; refused <= creations; ++refused) {
            const FaultedRun run = RunWithFaults(command, {Veskor::TestSupport::FailingThreads(refused, EAGAIN, 1)});
            SCOPED_TRACE(std::string{command.name} + ", thread creation " + std::to_string(refused) + " of " +
                         std::to_string(creations) + " refused:\n" + run.result.output);
            EXPECT_EQ(run.result.signal, 0);
            if (run.result.exitCode == 0) continue;
            EXPECT_EQ(run.result.exitCode, 1);
            EXPECT_THAT(run.result.output, HasSubstr("could not create a thread"));
            EXPECT_THAT(run.result.output, HasSubstr("reason: Resource temporarily unavailable"));
            EXPECT_TRUE(run.leftNothing);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// A process limit (ulimit -u) is named for what it is, with its value, even under an address-space
// limit with room to spare; not as the address space.
TEST_F(ResourceFaultsTest, AProcessLimitIsNamedAsOne)
{
    const TempDir dir;
    const std::filesystem::path folder = dir.Path() / "run";
    std::filesystem::create_directory(folder);
    const Veskor::TestSupport::UnprivilegedCopies copies{{BinPath("tarno"), BinPath("bam-roundtrip")}};
    const std::string tarno = copies.Of(BinPath("tarno"));
    const std::string roundtrip = copies.Of(BinPath("bam-roundtrip"));
    const std::string cannotReach = Veskor::TestSupport::WhyUnprivilegedUserCannotReach({tarno, roundtrip});
    if (!cannotReach.empty()) GTEST_SKIP() << cannotReach;
    const SplitReads reads{"--seed 5 --reads 10"};
    // The inputs where the unprivileged user reads them.
    for (const std::string& name : {reads.Bam(), reads.Adapters(), reads.Segments(), reads.Segments() + ".vki"}) {
        std::filesystem::copy_file(name, folder / std::filesystem::path{name}.filename());
    }
    const std::string companion = std::filesystem::path{reads.Segments()}.replace_extension(".non_passing.bam");
    for (const std::string& name : {companion, companion + ".vki"}) {
        std::filesystem::copy_file(name, folder / std::filesystem::path{name}.filename());
    }
    const std::vector<std::vector<std::string>> commands{
        {tarno, "split", "-j", "8", "sim.bam", "sim.adapters.fasta", "out.bam"},
        {tarno, "undo", "-j", "8", "seg.bam", "undone.bam"},
        {roundtrip, "-j", "4", "seg.bam", "copy.bam"},
    };
    for (const std::vector<std::string>& command : commands) {
        const auto [cannot, status] = Veskor::TestSupport::RunInChildUnableToFork(folder, [&command] {
            const int err = ::open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0 || ::dup2(err, STDERR_FILENO) < 0 || ::dup2(err, STDOUT_FILENO) < 0) return 100;
            const rlimit room{std::uint64_t{4000000} * 1024, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_AS, &room) != 0) return 102;
            std::vector<char*> arguments;
            for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
            arguments.push_back(nullptr);
            ::execv(arguments[0], arguments.data());
            return 101;
        });
        if (!cannot.empty()) GTEST_SKIP() << "no process limit can be set: " << cannot;
        const std::string output = ReadFile(folder / "err");
        SCOPED_TRACE(command[1] + ":\n" + output);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_THAT(output, HasSubstr("the process limit of 0 (ulimit -u) stopped the run"));
        EXPECT_THAT(output, Not(HasSubstr("address-space")));
    }
}

}  // namespace
