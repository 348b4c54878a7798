#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Command.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

using Veskor::TestSupport::BinPath;
using Veskor::TestSupport::RunCommand;
using Veskor::TestSupport::TempDir;

namespace {

struct Refusal
{
    std::vector<std::string> words;
    std::string message;  // after "PROGRAM ERROR: "
};

void ExpectRefused(const std::string& program, const std::vector<Refusal>& cases, const std::string& after)
{
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& word : c.words) shown += word + ' ';
        SCOPED_TRACE(program + ' ' + shown);
        std::vector<std::string> command{BinPath(program)};
        command.insert(command.end(), c.words.begin(), c.words.end());
        const auto run = RunCommand(command);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, program + " ERROR: " + c.message + "\n" + after);
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace

// Every malformed command line is refused before anything is read or written, with a message that
// names the option and the word at fault.
TEST(EvalOptions, SimulatorRefusesMalformedCommandLines)
{
    const TempDir folder;
    const std::string prefix = folder.File("sim");
    ExpectRefused(
        "simulate-reads",
        {
            {{"--reads", "12x", prefix}, "option --reads needs an integer, got '12x'"},
            {{"--reads=", prefix}, "option --reads needs an integer, got ''"},
            {{"--reads", "99999999999", prefix}, "option --reads needs an integer, got '99999999999'"},
            {{"--seed", "-1", prefix}, "option --seed needs an unsigned integer, got '-1'"},
            {{"--seed=7", "--first-hole", "2.5", prefix}, "option --first-hole needs an integer, got '2.5'"},
            {{prefix, "--reads"}, "option --reads needs a value"},
            {{"--kinetics=yes", prefix}, "option --kinetics takes no value"},
            {{"--bogus", "1", prefix}, "unknown option --bogus"},
            {{"--reverse-fraction", "1.5", prefix}, "option --reverse-fraction needs a number in [0, 1], got '1.5'"},
            {{prefix, "other"}, "more than one output prefix given: '" + prefix + "' and 'other'"},
            {{"--reads", "5"}, "missing OUTPUT_PREFIX"},
        },
        "(see simulate-reads --help)\n");
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(EvalOptions, SegmentReadsRefusesMalformedCommandLines)
{
    ExpectRefused(
        "segment-reads",
        {
            {{"--max-edit-distance", "two", "a.fa", "r.fa"}, "option --max-edit-distance needs an integer, got 'two'"},
            {{"--min-poly-a-len=", "a.fa", "r.fa"}, "option --min-poly-a-len needs an integer, got ''"},
            {{"-j", "0", "a.fa", "r.fa"}, "option --num-threads needs at least 1"},
            {{"a.fa", "r.fa", "--algorithm"}, "option --algorithm needs a value"},
            {{"--algorithm=fast", "a.fa", "r.fa"}, "option --algorithm takes kmer, align or chunk, got 'fast'"},
            {{"--poly-a-detection=yes", "a.fa", "r.fa"}, "option --poly-a-detection takes true or false, got 'yes'"},
            {{"--bogus", "1", "a.fa", "r.fa"}, "unknown option --bogus"},
            {{"--poly-a-detection", "true", "a.fa"},
             "expected ADAPTERS.fasta and READS.fasta|READS.fastq, got 1 file names"},
        },
        "");
}

// A value follows its option as the next word or after '='; a bool option of segment-reads takes
// an optional true or false, which is not a file name.
TEST(EvalOptions, ValuesAreTakenInEitherForm)
{
    const TempDir folder;
    const auto run = RunCommand(
        {BinPath("simulate-reads"), "--reads=3", "--adapters", "2", "--seed", "9", "--kinetics", folder.File("sim")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Veskor::TestSupport::ReadFasta(folder.File("sim.reads.fasta")).size(), 3u);
    EXPECT_EQ(Veskor::TestSupport::ReadFasta(folder.File("sim.adapters.fasta")).size(), 2u);

    const std::vector<std::vector<std::string>> forms{
        {"--algorithm", "align", "--max-edit-distance=2", "--poly-a-detection", "false"},
        {"--algorithm=kmer", "--max-edit-distance", "2", "--poly-a-detection", "-j", "2"},
        {"--keep-single-alignment=true", "--disable-post-filter", "true"},
    };
    for (const auto& words : forms) {
        SCOPED_TRACE(words.front());
        std::vector<std::string> command{BinPath("segment-reads")};
        command.insert(command.end(), words.begin(), words.end());
        command.push_back(folder.File("sim.adapters.fasta"));
        command.push_back(folder.File("sim.reads.fasta"));
        const auto segments = RunCommand(command);
        ASSERT_EQ(segments.exitCode, 0) << segments.err;
        EXPECT_EQ(segments.out.substr(0, segments.out.find('\n')), "read\tbegin\tend\tlabel\tleft\tright");
    }
}
