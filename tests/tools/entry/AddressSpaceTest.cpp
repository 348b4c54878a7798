// Split and undo under an address-space limit (ulimit -v), as clusters hold a job to its memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/utility/Sanitizers.h"
#include "tests/bam/io/bgzf/BgzfFiles.h"
#include "tests/support/Command.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/Simulation.h"
#include "tests/support/TempDir.h"

namespace {

using Veskor::TestSupport::BinPath;
using Veskor::TestSupport::Process;
using Veskor::TestSupport::ProcessOptions;
using Veskor::TestSupport::ProcessResult;
using Veskor::TestSupport::ReadFile;
using Veskor::TestSupport::RunShell;
using Veskor::TestSupport::ShellQuoted;
using Veskor::TestSupport::SimulatedReads;
using Veskor::TestSupport::TempDir;

// The sanitizers' shadow memory reserves terabytes of address space, more than any limit leaves.
#if defined(TARNO_ADDRESS_SANITIZER) || defined(TARNO_THREAD_SANITIZER)
constexpr bool kLimitsApply = false;
#else
constexpr bool kLimitsApply = true;
#endif

// tarno with `arguments`, run in `folder` (so that two runs name their files alike), under
// `limitKiB` of address space when one is given.
ProcessResult Tarno(const std::vector<std::string>& arguments, const std::string& folder,
                    std::optional<std::uint64_t> limitKiB)
{
    ProcessOptions options;
    options.directory = folder;
    if (limitKiB) options.addressSpaceLimit = *limitKiB * 1024;
    std::vector<std::string> command{BinPath("tarno")};
    command.insert(command.end(), arguments.begin(), arguments.end());
    Process process{command, options};
    return process.Wait(Veskor::TestSupport::kTestDeadline);
}

// The bytes a run writes into a BAM file's blocks past the header: equal for equal records.
std::string BlocksPastTheHeader(const std::string& name)
{
    const std::string file = ReadFile(name);
    std::string blocks;
    for (const Veskor::BAM::test::Member& member : Veskor::BAM::test::Members(file)) {
        if (member.offset > 0) blocks.append(member.deflate);
    }
    return blocks;
}

// Every file of `folder` as a run writes it, by name, the run id masked wherever it stands: a BAM
// file's header as text and its blocks past the header as written. An index holds the file
// offsets of records, which move with the length of the compressed header, and so with the run
// id: only its name is kept, its bytes are left to the caller.
std::map<std::string, std::string> Contents(const std::filesystem::path& folder)
{
    static const std::regex runId{"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"};
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator{folder}) {
        const std::string name = entry.path().filename().string();
        std::string bytes;
        if (entry.path().extension() == ".vki") {
            files[name] = bytes;
            continue;
        }
        if (entry.path().extension() == ".bam") {
            const auto header = RunShell("samtools view -H --no-PG " + ShellQuoted(entry.path().string()));
            EXPECT_EQ(header.exitCode, 0) << header.err;
            bytes = header.out + BlocksPastTheHeader(entry.path().string());
        } else {
            bytes = ReadFile(entry.path().string());
        }
        files[name] = std::regex_replace(bytes, runId, "RUN-ID");
    }
    return files;
}

// The bytes a BGZF file holds once inflated.
std::uint64_t InflatedLength(const std::string& name)
{
    std::uint64_t length = 0;
    for (const Veskor::BAM::test::Member& member : Veskor::BAM::test::Members(ReadFile(name))) length += member.length;
    return length;
}

// The first BGZF block's compressed length, the header's.
std::size_t HeaderBlockLength(const std::string& name)
{
    const auto members = Veskor::BAM::test::Members(ReadFile(name));
    return members.size() > 1 ? members[1].offset : 0;
}

class AddressSpaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!kLimitsApply) GTEST_SKIP() << "the sanitizers' shadow memory does not run under an address-space limit";
        simulated_.emplace("--seed 7 --reads 30 --kinetics --drop-internal-fraction 0.2");
    }

    const SimulatedReads& Reads() const { return *simulated_; }

private:
    std::optional<SimulatedReads> simulated_;
};

// The limit of the clusters: split and undo at -j 8 fit, and write what runs without it
// write (the run id aside). The unlimited runs come first, so the limited ones replace nothing.
TEST_F(AddressSpaceTest, SplitAndUndoWithEightThreadsRunUnder512000KiB)
{
    const TempDir unlimited;
    const TempDir limited;
    for (const auto& [folder, limit] : {std::pair{&unlimited, std::optional<std::uint64_t>{}},
                                        std::pair{&limited, std::optional<std::uint64_t>{512000}}}) {
        const ProcessResult split =
            Tarno({"split", "-j", "8", Reads().Bam(), Reads().AdaptersFasta(), "out.bam"}, folder->Path(), limit);
        ASSERT_EQ(split.exitCode, 0) << split.output;
        const ProcessResult undo = Tarno({"undo", "-j", "8", "out.bam", "undone.bam"}, folder->Path(), limit);
        ASSERT_EQ(undo.exitCode, 0) << undo.output;
    }
    const auto expected = Contents(unlimited.Path());
    const auto written = Contents(limited.Path());
    ASSERT_EQ(expected.size(), 10U);
    for (const auto& [name, bytes] : expected) {
        ASSERT_EQ(written.count(name), 1U) << name;
        EXPECT_TRUE(written.at(name) == bytes) << name << " differs";
    }
    ASSERT_EQ(written.size(), expected.size());
    // An index depends on the run id only through the header's compressed length.
    for (const char* bam : {"out.bam", "out.non_passing.bam", "undone.bam"}) {
        const std::string index = std::string{bam} + ".vki";
        if (HeaderBlockLength(unlimited.File(bam)) == HeaderBlockLength(limited.File(bam))) {
            EXPECT_TRUE(ReadFile(unlimited.File(index)) == ReadFile(limited.File(index))) << index << " differs";
        } else {
            EXPECT_EQ(InflatedLength(unlimited.File(index)), InflatedLength(limited.File(index))) << index;
        }
    }
}

// The stacks of the threads tarno makes, 1 MiB each: split -j 8 holds 36 threads (docs/REFERENCE.md,
// "Threads"), whose stacks would take 280 MiB at the 8 MiB that the usual stack limit gives a
// thread by default; 28 of them, 224 MiB, would take the whole limit here, while 1 MiB stacks and
// what tarno allocates on this input leave the run 100 MB and more to spare. The stack limit is set
// so, whatever the test's own.
TEST_F(AddressSpaceTest, SplitWithEightThreadsFitsWhereStacksOfTheDefaultSizeWouldNot)
{
    constexpr std::uint64_t kMiB = 1024 * 1024;
    const TempDir folder;
    ProcessOptions options;
    options.directory = folder.Path();
    options.stackLimit = 8 * kMiB;
    options.addressSpaceLimit = 28 * 8 * kMiB;
    Process process{{BinPath("tarno"), "split", "-j", "8", Reads().Bam(), Reads().AdaptersFasta(), "out.bam"}, options};
    const ProcessResult split = process.Wait(Veskor::TestSupport::kTestDeadline);
    EXPECT_EQ(split.exitCode, 0) << split.output;
}

// A limit far too low: the run stops with the memory code, says that the limit stopped it, with its
// value, and leaves nothing behind.
TEST_F(AddressSpaceTest, ALimitFarTooLowIsNamedWithItsValue)
{
    const TempDir folder;
    const ProcessResult split = Tarno({"split", Reads().Bam(), Reads().AdaptersFasta(), "out.bam"}, folder.Path(), {});
    ASSERT_EQ(split.exitCode, 0) << split.output;
    const auto before = Contents(folder.Path());
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"split", "-j", "8", Reads().Bam(), Reads().AdaptersFasta(), "again.bam"},
          std::vector<std::string>{"undo", "-j", "8", "out.bam", "undone.bam"}}) {
        const ProcessResult run = Tarno(command, folder.Path(), 60000);
        EXPECT_EQ(run.exitCode, 12) << run.output;
        EXPECT_THAT(run.output,
                    ::testing::HasSubstr("the address-space limit of 60000 KiB (ulimit -v) stopped the run"));
        EXPECT_THAT(run.output, ::testing::Not(::testing::HasSubstr("out of memory")));
        EXPECT_EQ(Contents(folder.Path()), before) << command[0];
    }
}

// segment-reads starts its workers one by one: one that cannot be started ends the program with
// the limit's message and the memory code, the workers already running joined, instead of ending
// it by a signal.
TEST_F(AddressSpaceTest, SegmentReadsStopsWithTheLimitWhenAWorkerCannotStart)
{
    const TempDir folder;
    ProcessOptions options;
    options.directory = folder.Path();
    // Room for what it allocates, none for 256 stacks.
    options.addressSpaceLimit = std::uint64_t{150000} * 1024;
    Process process{{BinPath("segment-reads"), "-j", "256", Reads().AdaptersFasta(), Reads().ReadsFasta()}, options};
    const ProcessResult run = process.Wait(Veskor::TestSupport::kTestDeadline);
    EXPECT_EQ(run.signal, 0) << run.output;
    EXPECT_EQ(run.exitCode, 12) << run.output;
    EXPECT_THAT(run.output, ::testing::HasSubstr("the address-space limit of 150000 KiB (ulimit -v) stopped the run"));
}

// A read given as the adapters (one, within the most adapter bases the k-mer finder takes) makes
// segment-reads build a large k-mer index inside a call_once: an
// allocation that fails there, or an exception through it, must not end the program by an abort
// (the C library loads its unwinder at the first exception through its own frames, which the
// limit keeps out). At every limit from the lowest that loads the program up: the limit named,
// the memory code.
TEST_F(AddressSpaceTest, SegmentReadsNeverAbortsUnderALimit)
{
    const Veskor::TestSupport::SimulatedReads manyReads{"--seed 5 --reads 1"};
    const TempDir folder;
    for (std::uint64_t limit = 12000; limit <= 24000; limit += 500) {
        ProcessOptions options;
        options.directory = folder.Path();
        options.addressSpaceLimit = limit * 1024;
        Process process{{BinPath("segment-reads"), "-j", "4", manyReads.ReadsFasta(), Reads().ReadsFasta()}, options};
        const ProcessResult run = process.Wait(Veskor::TestSupport::kTestDeadline);
        SCOPED_TRACE(std::to_string(limit) + " KiB:\n" + run.output);
        ASSERT_EQ(run.signal, 0);
        // Too low to load the program's libraries: the loader's own exit.
        if (run.exitCode == 127) continue;
        if (run.exitCode == 0) continue;
        EXPECT_EQ(run.exitCode, 12);
        EXPECT_THAT(run.output, ::testing::HasSubstr("the address-space limit of " + std::to_string(limit) +
                                                     " KiB (ulimit -v) stopped the run"));
    }
}

}  // namespace
