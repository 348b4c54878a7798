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
    const std::string number = "[vkcore] string utility ERROR: cannot convert string ";
    ExpectRefused(
        "simulate-reads",
        {
            {{"--reads", "12x", prefix}, number + "'12x' to number for option --reads: 'x' follows the number"},
            {{"--reads=", prefix},
             "[vkcore] string utility ERROR: cannot convert empty string to number for option "
             "--reads."},
            {{"--reads", "99999999999", prefix},
             number + "'99999999999' to number for option --reads, value is out of range."},
            {{"--seed", "-1", prefix}, number + "'-1' to number for option --seed, value is out of range."},
            {{"--seed=7", "--first-hole", "2.5", prefix},
             number + "'2.5' to number for option --first-hole: '.5' follows the number"},
            {{"--substitution-rate", "0,01", prefix},
             number + "'0,01' to number for option --substitution-rate: ',01' follows the number"},
            {{"--low-rq-fraction", "1ex", prefix},
             number + "'1ex' to number for option --low-rq-fraction: 'ex' follows the number"},
            {{"--reverse-fraction", "0.5\x1b[2J", prefix},
             number + "'0.5\\x1b[2J' to number for option --reverse-fraction: '\\x1b[2J' follows the number"},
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
    const std::string number = "[vkcore] string utility ERROR: cannot convert string ";
    ExpectRefused(
        "segment-reads",
        {
            {{"--max-edit-distance", "two", "a.fa", "r.fa"}, number + "'two' to number for option --max-edit-distance"},
            {{"--min-poly-a-len=", "a.fa", "r.fa"},
             "[vkcore] string utility ERROR: cannot convert empty string to number for option --min-poly-a-len."},
            {{"-j", "2#", "a.fa", "r.fa"}, number + "'2#' to number for option --num-threads: '#' follows the number"},
            {{"-j", "0x10", "a.fa", "r.fa"},
             number + "'0x10' to number for option --num-threads: 'x10' follows the number"},
            {{"-j", "0", "a.fa", "r.fa"}, "option --num-threads needs at least 1"},
            {{"a.fa", "r.fa", "--algorithm"}, "option --algorithm needs a value"},
            {{"--algorithm=fast", "a.fa", "r.fa"}, "option --algorithm takes kmer, align or chunk, got 'fast'"},
            {{"--poly-a-detection=yes", "a.fa", "r.fa"}, "option --poly-a-detection takes true or false, got 'yes'"},
            {{"--bogus", "1", "a.fa", "r.fa"}, "unknown option --bogus"},
            {{"--poly-a-detection", "true", "a.fa"},
             "expected ADAPTERS.fasta and READS.fasta|READS.fastq, got 1 file name"},
            {{"a.fa", "r.fa", "x.fa"}, "expected ADAPTERS.fasta and READS.fasta|READS.fastq, got 3 file names"},
        },
        "");
}

// bam-roundtrip reads its counts with the same reader, so a word means one number to every program.
TEST(EvalOptions, RoundtripRefusesCountsWithTextAfterTheNumber)
{
    const TempDir folder;
    const std::string number = "bam-roundtrip ERROR: [vkcore] string utility ERROR: cannot convert string ";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"-j", "4.5"}, number + "'4.5' to number for option -j: '.5' follows the number\n"},
        {{"--num-threads", "2 3"}, number + "'2 3' to number for option --num-threads: ' 3' follows the number\n"},
        {{"--pieces", "3x"}, number + "'3x' to number for option --pieces: 'x' follows the number\n"},
        {{"-j", "-1"}, number + "'-1' to number for option -j, value is out of range.\n"},
    };
    for (const auto& [words, message] : cases) {
        std::vector<std::string> command{BinPath("bam-roundtrip")};
        command.insert(command.end(), words.begin(), words.end());
        command.push_back(folder.File("in.bam"));
        command.push_back(folder.File("out.bam"));
        const auto run = RunCommand(command);
        EXPECT_EQ(run.exitCode, 1) << words.back();
        EXPECT_EQ(run.err.substr(0, run.err.find("usage:")), message);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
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
