// Runs the bam-roundtrip program and checks its output with samtools and htslib.

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bam/io/VkiRawData.h"
#include "tests/bam/io/TestBam.h"
#include "tests/bam/io/TestFiles.h"
#include "tests/support/Command.h"
#include "tests/support/Files.h"

namespace Veskor::BAM {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A command's exit code and its standard output and error together.
struct CommandResult
{
    int exitCode = -1;
    std::string output;
};

CommandResult RunShell(const std::string& command)
{
    const auto run = TestSupport::RunShell(command);
    return {run.exitCode, run.out + run.err};
}

std::string Quote(const std::string& text) { return "'" + text + "'"; }

const std::string kProgram = std::string{TARNO_BIN_DIR} + "/bam-roundtrip";

class BamRoundtripTest : public test::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        if (RunShell("samtools --version").exitCode != 0) GTEST_SKIP() << "samtools is not installed";
    }

    // "cut.bam": a BAM file of five records whose last 100 bytes are cut off.
    void WriteCutInput()
    {
        std::vector<std::string> lines;
        for (int i = 0; i < 5; ++i) lines.push_back(test::SubreadLine(i, 3000, i));
        test::WriteBam(Path("in.bam"), test::TestHeaderText(), lines);
        const std::string stream = test::Decompress(Path("in.bam"));
        test::WriteBgzfBytes(Path("cut.bam"), stream.substr(0, stream.size() - 100));
    }

    CommandResult Roundtrip(const std::string& in, const std::string& out, const std::string& extra = "")
    {
        return RunShell(Quote(kProgram) + " " + extra + " " + Quote(in) + " " + Quote(out));
    }

    // samtools sees the same records, and the index has one row per record whose offset
    // leads htslib to that record.
    void ExpectFaithfulCopy(const std::string& in, const std::string& out)
    {
        EXPECT_EQ(RunShell("samtools quickcheck -u " + Quote(out)).exitCode, 0);
        const CommandResult inRecords = RunShell("samtools view " + Quote(in));
        const CommandResult outRecords = RunShell("samtools view " + Quote(out));
        EXPECT_EQ(outRecords.exitCode, 0);
        EXPECT_EQ(outRecords.output, inRecords.output);

        const VkiRawData index{out + ".vki"};
        const std::vector<std::string> names = test::RecordNames(out);
        ASSERT_EQ(index.numReads, names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(test::NameAtOffset(out, index.basicData.fileOffset[i]), names[i]) << i;
        }
        for (const auto& entry : fs::directory_iterator{fs::path{out}.parent_path()}) {
            EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
        }
    }
};

TEST_F(BamRoundtripTest, CopiesRecordsOfAnySizeWithAnIndexThatFindsThem)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 30; ++i) lines.push_back(test::SubreadLine(i, i % 7 == 0 ? 90000 : 2000 + i, i));
    test::WriteBam(Path("in.bam"), test::TestHeaderText(), lines);
    // A stale block index and a link where the index scratch file once went must not matter, and
    // are not touched.
    TestSupport::WriteFile(Path("victim"), "keep me");
    TestSupport::WriteFile(Path("out.bam.gzi"), "stale");
    fs::create_symlink(Path("victim"), Path("out.bam.vki.build"));

    const CommandResult result = Roundtrip(Path("in.bam"), Path("out.bam"), "-j 3");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "");
    ExpectFaithfulCopy(Path("in.bam"), Path("out.bam"));
    EXPECT_EQ(TestSupport::ReadFile(Path("victim")), "keep me");
    EXPECT_EQ(TestSupport::ReadFile(Path("out.bam.gzi")), "stale");
    EXPECT_TRUE(fs::is_symlink(Path("out.bam.vki.build")));
}

TEST_F(BamRoundtripTest, HeaderOnlyInputGivesHeaderOnlyOutputWithEmptyIndex)
{
    test::WriteBam(Path("in.bam"), test::TestHeaderText(), {});
    const CommandResult result = Roundtrip(Path("in.bam"), Path("out.bam"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    ExpectFaithfulCopy(Path("in.bam"), Path("out.bam"));
    EXPECT_EQ(RunShell("samtools view --no-PG -H " + Quote(Path("out.bam"))).output,
              RunShell("samtools view --no-PG -H " + Quote(Path("in.bam"))).output);
}

TEST_F(BamRoundtripTest, TruncatedInputIsAnError)
{
    WriteCutInput();

    const CommandResult result = Roundtrip(Path("cut.bam"), Path("out.bam"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.output,
                HasSubstr("bam-roundtrip ERROR: [vkbam] BAM reader ERROR: cannot read from "
                          "corrupted file:\n  file: " +
                          Path("cut.bam") + "\n  reason: could not read BAM record's' variable-length data"));

    // Cut inside a compressed block, end-of-file block put back: the reader threads must not
    // take the cut for the end.
    const std::string packed = TestSupport::ReadFile(Path("in.bam"));
    const std::string eofBlock = packed.substr(packed.size() - 28);
    TestSupport::WriteFile(Path("cut-block.bam"), packed.substr(0, packed.size() * 2 / 3) + eofBlock);
    const CommandResult threaded = Roundtrip(Path("cut-block.bam"), Path("out2.bam"), "-j 4");
    EXPECT_EQ(threaded.exitCode, 1);
    EXPECT_THAT(threaded.output, HasSubstr("cannot read from corrupted file"));

    // Cut exactly where the end-of-file block starts: every record is whole, only the missing
    // block tells.
    TestSupport::WriteFile(Path("no-eof.bam"), packed.substr(0, packed.size() - 28));
    const CommandResult noEof = Roundtrip(Path("no-eof.bam"), Path("out3.bam"));
    EXPECT_EQ(noEof.exitCode, 1);
    EXPECT_THAT(noEof.output, HasSubstr("[vkbam] BAM reader ERROR: cannot read from corrupted file:\n"
                                        "  file: " +
                                        Path("no-eof.bam") +
                                        "\n  reason: missing "
                                        "end-of-file block, file is probably truncated"));

    // The records read before the error must not stay behind as a complete-looking copy.
    for (const char* name : {"out.bam", "out.bam.vki", "out2.bam", "out2.bam.vki", "out3.bam", "out3.bam.vki"}) {
        EXPECT_FALSE(fs::exists(Path(name))) << name;
    }
}

TEST_F(BamRoundtripTest, UnwritableOutputIsAnErrorAndLeavesNothing)
{
    test::WriteBam(Path("in.bam"), test::TestHeaderText(), {test::SubreadLine(1, 100, 1)});
    // A regular file in place of the output's directory: refused even for root.
    const CommandResult result = Roundtrip(Path("in.bam"), Path("in.bam/out.bam"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.output, HasSubstr("[vkbam] indexed BAM writer ERROR: could not open file for writing:\n"
                                         "  file: " +
                                         Path("in.bam/out.bam") + "\n  reason: Not a directory"));
    const CommandResult missing = Roundtrip(Path("in.bam"), Path("none/out.bam"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.output, HasSubstr("reason: No such file or directory"));
    EXPECT_EQ(std::distance(fs::directory_iterator{dir_}, fs::directory_iterator{}), 1);
}

TEST_F(BamRoundtripTest, HelpPrintsUsageAndSucceeds)
{
    for (const std::string flag : {"--help", "-h"}) {
        const auto run = TestSupport::RunCommand({kProgram, "--pieces", "1", flag});
        EXPECT_EQ(run.exitCode, 0) << flag;
        EXPECT_THAT(run.out, HasSubstr("usage: bam-roundtrip [-j N]")) << flag;
        EXPECT_EQ(run.err, "") << flag;
    }
}

// OUT naming the file IN is, by its own name or a link, is refused before anything is written.
TEST_F(BamRoundtripTest, OutputThatIsTheInputIsRefusedAndTheInputKept)
{
    test::WriteBam(Path("in.bam"), test::TestHeaderText(), {test::SubreadLine(1, 500, 1)});
    const std::string original = TestSupport::ReadFile(Path("in.bam"));
    fs::create_hard_link(Path("in.bam"), Path("hard.bam"));
    fs::create_symlink(Path("in.bam"), Path("soft.bam"));
    for (const char* out : {"in.bam", "hard.bam", "soft.bam"}) {
        const CommandResult result = Roundtrip(Path("in.bam"), Path(out));
        EXPECT_EQ(result.exitCode, 1) << out;
        EXPECT_THAT(result.output, HasSubstr("output is the same file as an input")) << out;
        EXPECT_EQ(TestSupport::ReadFile(Path("in.bam")), original) << out;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator{dir_}, fs::directory_iterator{}), 3);
}

// A failed run removes only what it created: a read-only file and its index that stood at the
// output stay as they were, and so do a directory and a device node, which are refused.
TEST_F(BamRoundtripTest, FailedRunKeepsWhatStoodAtTheOutput)
{
    WriteCutInput();
    TestSupport::WriteFile(Path("old.bam"), "old records");
    TestSupport::WriteFile(Path("old.bam.vki"), "old index");
    fs::permissions(Path("old.bam"), fs::perms::owner_read);
    const CommandResult cut = Roundtrip(Path("cut.bam"), Path("old.bam"));
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_EQ(TestSupport::ReadFile(Path("old.bam")), "old records");
    EXPECT_EQ(TestSupport::ReadFile(Path("old.bam.vki")), "old index");

    fs::create_directory(Path("dir.bam"));
    TestSupport::MakeSpecialFile(Path("dev.bam"));
    for (const char* out : {"dir.bam", "dev.bam"}) {
        const CommandResult result = Roundtrip(Path("in.bam"), Path(out));
        EXPECT_EQ(result.exitCode, 1) << out;
        EXPECT_THAT(result.output, HasSubstr("output exists and is not a regular file")) << out;
    }
    EXPECT_TRUE(fs::is_directory(Path("dir.bam")));
    EXPECT_TRUE(fs::is_character_file(Path("dev.bam")) || fs::is_fifo(Path("dev.bam")));
    EXPECT_EQ(std::distance(fs::directory_iterator{dir_}, fs::directory_iterator{}), 6);
}

TEST_F(BamRoundtripTest, BadCommandLinesPrintUsage)
{
    for (const std::string args : {"", "only.bam", "-j", "-j x a.bam b.bam", "--bogus a.bam b.bam"}) {
        const CommandResult result = RunShell(Quote(kProgram) + " " + args);
        EXPECT_EQ(result.exitCode, 1) << args;
        EXPECT_THAT(result.output, HasSubstr("usage: bam-roundtrip [-j N]")) << args;
    }
}

}  // namespace
}  // namespace Veskor::BAM
