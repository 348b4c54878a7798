// Undo meets an index that is cut short, or that disagrees with a BAM file tools rewrote whole,
// seen from outside the run: its message and exit code, and its inputs as they were.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bam/io/VkiRawData.h"
#include "tests/support/Files.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/Simulation.h"
#include "tests/support/TempDir.h"

namespace Veskor {
namespace {

using TestSupport::ReadFile;
using TestSupport::TempDir;

// Segment reads split with 4 threads from 120 reads of 3 to 9 kb inserts with errors, their index
// and companion beside a file that tools rewrote whole (samtools quickcheck passes it): whatever
// way undo finds the two disagree, it says the index does not match the file, never that the
// file is cut. The same files with a block cut short inside, the end-of-file block still after
// it, are called cut, or corrupt, never a mismatch. Exit 1 each, the inputs as they were.
TEST(UndoProgram, AnIndexThatDisagreesWithAWholeFileDoesNotMatchIt)
{
    const TestSupport::SimulatedReads reads{
        "--seed 1 --reads 120 --adapters 5 --insert-min-len 3000 --insert-max-len 9000 --substitution-rate 0.01 "
        "--insertion-rate 0.01 --deletion-rate 0.01"};
    const TempDir split;
    const std::string segments = split.File("seg.bam");
    ASSERT_EQ(RunTarno({"split", "-j", "4", reads.Bam(), reads.AdaptersFasta(), segments}).exitCode, 0);
    const std::string rows = std::to_string(BAM::VkiRawData{segments + ".vki", BAM::VKI_HOLE_NUMBER}.numReads);
    const std::string quoted = TestSupport::ShellQuoted(segments);
    const std::string companion = TestSupport::ShellQuoted(split.File("seg.non_passing.bam"));

    struct Case
    {
        std::string what;
        // Writes the input "in.bam" (and its companion "in.non_passing.bam" when it is the one
        // changed) in the current folder from split's files.
        std::string command;
        bool companionChanged = false;
    };
    const std::string firstZmwLast =
        "samtools view -h " + quoted +
        R"( | awk '/^@/ {print; next} $1 ~ "/0/" {held = held $0 "\n"; next} {print} END {printf "%s", held}')" +
        " | samtools view -b -o in.bam -";
    const std::vector<Case> cases{
        {"sorted by coordinate (an offset past the file's end)", "samtools sort -o in.bam " + quoted},
        {"sorted by coordinate, stored uncompressed (an offset inside a block's data)",
         "samtools sort -l 0 -o in.bam " + quoted},
        {"its first 300 records sorted",
         "samtools view -h " + quoted + " | awk '/^@/ || n++ < 300' | samtools sort -o in.bam -"},
        {"its first 300 records (fewer records than rows)",
         "samtools view -h " + quoted + " | awk '/^@/ || n++ < 300' | samtools view -b -o in.bam -"},
        {"joined with itself (more records than rows)", "samtools cat -o in.bam " + quoted + " " + quoted},
        {"ZMW 0's records moved to the end (another hole number at a row)", firstZmwLast},
        {"the companion without its last record",
         "cp " + quoted + " in.bam && samtools view -h " + companion +
             " | sed '$d' | samtools view -b -o in.non_passing.bam -",
         true},
        {"the companion with its first record moved to its end",
         "cp " + quoted + " in.bam && samtools view -h " + companion +
             R"( | awk '/^@/ {print; next} !n++ {first = $0; next} {print} END {print first}')" +
             " | samtools view -b -o in.non_passing.bam -",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir folder;
        const std::string input = folder.File("in.bam");
        const std::string changed = c.companionChanged ? folder.File("in.non_passing.bam") : input;
        const auto made =
            TestSupport::RunShell("cd " + TestSupport::ShellQuoted(folder.Path().string()) + " && " + c.command +
                                  " && samtools quickcheck -u " + TestSupport::ShellQuoted(changed));
        ASSERT_EQ(made.exitCode, 0) << made.err;
        fs::copy_file(segments + ".vki", input + ".vki");
        if (!c.companionChanged) fs::copy_file(split.File("seg.non_passing.bam"), folder.File("in.non_passing.bam"));
        fs::copy_file(split.File("seg.non_passing.bam.vki"), folder.File("in.non_passing.bam.vki"));

        const std::string whole = ReadFile(changed);
        // The last data block cut in half, the end-of-file block kept behind it.
        std::size_t lastData = 0;
        for (std::size_t offset = 0; offset + 18 <= whole.size() - 28;) {
            lastData = offset;
            offset +=
                (static_cast<unsigned char>(whole[offset + 16]) | static_cast<unsigned char>(whole[offset + 17]) << 8) +
                1U;
        }
        const std::string cut =
            whole.substr(0, lastData + (whole.size() - 28 - lastData) / 2) + whole.substr(whole.size() - 28);
        for (const bool isWhole : {true, false}) {
            SCOPED_TRACE(isWhole ? "whole" : "cut inside its last data block");
            TestSupport::WriteFile(changed, isWhole ? whole : cut);
            const auto before = TestSupport::FolderContents(folder.Path());
            const ProgramRun run = RunTarno({"undo", input, folder.File("out.bam")});
            EXPECT_EQ(run.exitCode, 1) << run.err;
            if (isWhole) {
                EXPECT_THAT(run.err, ::testing::HasSubstr("index does not match BAM file"));
                EXPECT_THAT(run.err, ::testing::Not(::testing::HasSubstr("ends before")));
            } else {
                EXPECT_THAT(run.err, ::testing::HasSubstr("cannot read from corrupted file:\n  file: " + changed));
                EXPECT_THAT(run.err, ::testing::Not(::testing::HasSubstr("does not match")));
            }
            EXPECT_EQ(TestSupport::FolderContents(folder.Path()), before);
        }
    }
    // The file of the first case holds as many records as its index has rows.
    const TempDir folder;
    const auto count =
        TestSupport::RunShell("samtools sort -o " + TestSupport::ShellQuoted(folder.File("s.bam")) + " " + quoted +
                              " && samtools view -c " + TestSupport::ShellQuoted(folder.File("s.bam")));
    EXPECT_EQ(count.out, rows + "\n");
}

// A segment BAM or its companion that another program wrote again with the same records in the
// same order (other compression, so other blocks and offsets) beside its old index is undone as
// the file split wrote: undo holds every record to its row's hole number, and reads on where the
// index's offsets no longer lead. The output is the untouched run's, byte for byte.
TEST(UndoProgram, AFileWrittenAgainWithItsRecordsInOrderIsUndoneAsBefore)
{
    const TestSupport::SplitReads split{
        "--seed 7 --reads 60 --adapters 4 --insert-min-len 300 --insert-max-len 900 --by-strand --kinetics "
        "--random-fraction 0.2"};
    const std::string segments = split.Segments();
    const std::string companion = split.SegmentsFolder().File("seg.non_passing.bam");
    ASSERT_GT(BAM::VkiRawData(companion + ".vki", BAM::VKI_HOLE_NUMBER).numReads, 0U);
    // The inputs as split wrote them, "in.bam" and its companion, with the indexes.
    const auto inputs = [&](const TempDir& folder) {
        fs::copy_file(segments, folder.File("in.bam"));
        fs::copy_file(segments + ".vki", folder.File("in.bam.vki"));
        fs::copy_file(companion, folder.File("in.non_passing.bam"));
        fs::copy_file(companion + ".vki", folder.File("in.non_passing.bam.vki"));
    };
    // Run where they stand, so that the command line the output's header records is the same.
    const auto undo = [](const TempDir& folder, const std::vector<std::string>& options) {
        std::vector<std::string> arguments{"undo"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"in.bam", "out.bam"});
        return RunTarnoIn(folder.Path().string(), arguments);
    };
    struct Case
    {
        std::string what;
        std::vector<std::string> written;  // the inputs written again
        std::string level;
    };
    const std::vector<Case> cases{
        {"the segment reads at level 1", {"in.bam"}, "1"},
        {"the companion at level 1", {"in.non_passing.bam"}, "1"},
        {"both at level 6", {"in.bam", "in.non_passing.bam"}, "6"},
        {"both stored uncompressed", {"in.bam", "in.non_passing.bam"}, "0"},
    };
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-j", "4"}, {"-j", "2", "--chunk-size", "1"}, {"--serial"}}) {
        const TempDir untouched;
        inputs(untouched);
        const ProgramRun reference = undo(untouched, options);
        ASSERT_EQ(reference.exitCode, 0) << reference.err;
        const std::string expected = ReadFile(untouched.File("out.bam"));
        const std::string expectedIndex = ReadFile(untouched.File("out.bam.vki"));
        for (const Case& c : cases) {
            std::string shown = c.what + ", undo";
            for (const std::string& option : options) shown += " " + option;
            SCOPED_TRACE(shown);
            const TempDir folder;
            inputs(folder);
            for (const std::string& name : c.written) {
                const std::string file = folder.File(name);
                const auto written = TestSupport::RunShell(
                    "samtools view -b --no-PG --output-fmt-option level=" + c.level + " -o " +
                    TestSupport::ShellQuoted(file + ".again") + " " + TestSupport::ShellQuoted(file) + " && mv " +
                    TestSupport::ShellQuoted(file + ".again") + " " + TestSupport::ShellQuoted(file));
                ASSERT_EQ(written.exitCode, 0) << written.err;
                // The same records at other offsets than the index lists.
                ASSERT_NE(ReadFile(file).size(), ReadFile(untouched.File(name)).size());
            }
            const ProgramRun run = undo(folder, options);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            if (run.exitCode != 0) continue;
            EXPECT_TRUE(ReadFile(folder.File("out.bam")) == expected);
            EXPECT_TRUE(ReadFile(folder.File("out.bam.vki")) == expectedIndex);
        }
    }
}

// An index of either input cut short anywhere (inside a block's header, in its deflate data, at
// every few per cent of its size, at a block's end just before the end-of-file block, inside that
// block) is called cut short, as BAM files are; a file that is no index at all keeps its own
// error. Exit 1 each, the inputs as they were.
TEST(UndoProgram, AnIndexCutShortIsCalledCutShort)
{
    const TestSupport::SplitReads split{
        "--seed 3 --reads 60 --adapters 4 --insert-min-len 150 --insert-max-len 300 "
        "--random-fraction 0.3"};
    const std::string segments = split.Segments();
    const std::string companion = split.SegmentsFolder().File("seg.non_passing.bam");
    for (const std::string& index : {segments + ".vki", companion + ".vki"}) {
        const std::string whole = ReadFile(index);
        ASSERT_GT(whole.size(), 100U) << index;
        std::vector<std::size_t> cuts{1, 10, 17, 18, 25, 40};
        // A few points between: VkiFileTest walks every part of an index through each loader.
        for (std::size_t percent = 10; percent < 100; percent += 20) cuts.push_back(whole.size() * percent / 100);
        for (const std::size_t fromEnd : {std::size_t{29}, std::size_t{28}, std::size_t{27}, std::size_t{1}})
            cuts.push_back(whole.size() - fromEnd);
        const auto undo = [&](const std::string& indexBytes) {
            TestSupport::WriteFile(index, indexBytes);
            const auto before = TestSupport::FolderContents(split.SegmentsFolder().Path());
            const ProgramRun run = RunTarno({"undo", segments, split.SegmentsFolder().File("out.bam")});
            EXPECT_EQ(run.exitCode, 1) << run.err;
            EXPECT_EQ(TestSupport::FolderContents(split.SegmentsFolder().Path()), before);
            return run.err;
        };
        for (const std::size_t cut : cuts) {
            SCOPED_TRACE(index + " cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
            const std::string err = undo(whole.substr(0, cut));
            EXPECT_THAT(err, ::testing::HasSubstr("VKI index I/O ERROR: truncated or corrupt file:\n  file: " + index +
                                                  "\n  reason: "));
            EXPECT_THAT(err, ::testing::HasSubstr(", file is probably truncated"));
        }
        for (const std::string& other : {std::string{"not an index\n"}, std::string{}, ReadFile(segments)}) {
            SCOPED_TRACE(index + " replaced by " + std::to_string(other.size()) + " other bytes");
            EXPECT_THAT(undo(other),
                        ::testing::HasSubstr("VKI index I/O ERROR: expected VKI file, found unknown format instead:\n  "
                                             "file: " +
                                             index));
        }
        TestSupport::WriteFile(index, whole);
    }
}

}  // namespace
}  // namespace Veskor
