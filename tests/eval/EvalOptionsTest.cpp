/*
 * Runs the evaluation programs simulate-reads, segment-reads and bam-roundtrip and checks how they
 * parse their command lines. Malformed words, out-of-range counts and impossible simulation
 * settings must exit with 1, print an exact one-line message on standard error followed by the
 * program's full --help text, and leave the output folder empty. The same options given in each
 * accepted form must run. ExpectRefused fetches the help text once per program, then runs every
 * case against it. The last test checks that words from outside come back escaped, both in
 * messages and in the @PG line of a BAM header.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/bam/io/TestBam.h"
#include "tests/support/Command.h"
#include "tests/support/Files.h"
#include "tests/support/Htslib.h"
#include "tests/support/TempDir.h"

using Veskor::TestSupport::BinPath;
using Veskor::TestSupport::RunCommand;
using Veskor::TestSupport::TempDir;

namespace {

// One refused command line: the words given after the program path, and the message expected for
// them.
struct Refusal
{
    std::vector<std::string> words;
    std::string message;  // after "PROGRAM ERROR: "
};

// Every case is refused with its message on one line, followed by the program's usage.
void ExpectRefused(const std::string& program, const std::vector<Refusal>& cases)
{
    // The help run must succeed; its whole standard output becomes the text expected after every
    // refusal message.
    const auto help = RunCommand({BinPath(program), "--help"});
    ASSERT_EQ(help.exitCode, 0);
    const std::string after = help.out;
    // This line must be in the help text, so a help output that is cut short or wrong fails here
    // instead of in every case.
    ASSERT_NE(after.find("Exit code 0 means success (help included), 1 any error, 128 + N a run ended by signal N.\n"),
              std::string::npos);
    for (const auto& c : cases) {
        std::string shown;
        // The joined words end with a space; they only label the trace.
        for (const auto& word : c.words) shown += word + ' ';
        SCOPED_TRACE(program + ' ' + shown);
        std::vector<std::string> command{BinPath(program)};
        command.insert(command.end(), c.words.begin(), c.words.end());
        const auto run = RunCommand(command);
        EXPECT_EQ(run.exitCode, 1);
        // Standard error must be exactly the program name, " ERROR: ", the message, a newline and
        // the full help text. Standard output must stay empty.
        EXPECT_EQ(run.err, program + " ERROR: " + c.message + "\n" + after);
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace

// Every malformed command line is refused before anything is read or written, with a message that
// names the option and the word at fault, and the usage after it. Every negative count is refused
// with one message, whatever the option's least value.
TEST(EvalOptions, SimulatorRefusesMalformedCommandLines)
{
    const TempDir folder;
    const std::string prefix = folder.File("sim");
    // The common start of every message about a word that does not convert to a number. An empty
    // value gets a different message, as in the --reads= case.
    const std::string number = "[vkcore] string utility ERROR: cannot convert string ";
    const std::string negative = ", value must not be negative.";
    // Notes on the cases: "-1e3" is read as a number and refused as negative, while "4e2" is read
    // as 400, below the default --insert-min-len of 500. A fraction after an integer, a comma or
    // any other trailing text is reported as what follows the number. The fractions .5 + 0 + 0.6 =
    // 1.1 exceed 1. A word starting with "--" is not taken as a value. A control character in a
    // word is shown escaped.
    ExpectRefused(
        "simulate-reads",
        {
            {{"--reads", "12x", prefix}, number + "'12x' to number for option --reads: 'x' follows the number"},
            {{"--reads=", prefix},
             "[vkcore] string utility ERROR: cannot convert empty string to number for option "
             "--reads."},
            {{"--reads", "99999999999", prefix},
             number + "'99999999999' to number for option --reads, value is out of range."},
            {{"--reads=2147483648", prefix},
             number + "'2147483648' to number for option --reads, value is out of range."},
            {{"--seed", "-1", prefix}, number + "'-1' to number for option --seed" + negative},
            {{"--reads", "-1", prefix}, number + "'-1' to number for option --reads" + negative},
            {{"--adapters=-2", prefix}, number + "'-2' to number for option --adapters" + negative},
            {{"--adapters", "0", prefix}, number + "'0' to number for option --adapters, value must be at least 1."},
            {{"--adapter-min-len", "3", prefix},
             number + "'3' to number for option --adapter-min-len, value must be at least 4."},
            {{"--insert-max-len", "-1e3", prefix}, number + "'-1e3' to number for option --insert-max-len" + negative},
            {{"--junk-min-len=-5", prefix}, number + "'-5' to number for option --junk-min-len" + negative},
            {{"--first-hole", "-1", prefix}, number + "'-1' to number for option --first-hole" + negative},
            {{"--adapter-min-len", "9", "--adapter-max-len", "5", prefix},
             "option --adapter-max-len 5 is below option --adapter-min-len 9"},
            {{"--insert-max-len=4e2", prefix},
             "option --insert-max-len 4e2 is below option --insert-min-len 500 (default)"},
            {{"--random-fraction", "0.6", "--drop-first-fraction=.5", "--drop-last-fraction", "0", prefix},
             "the drop, rc-adapter and random fractions add up to more than 1: --drop-first-fraction .5, "
             "--drop-last-fraction 0, --random-fraction 0.6"},
            {{"--seed=7", "--first-hole", "2.5", prefix},
             number + "'2.5' to number for option --first-hole: '.5' follows the number"},
            {{"--substitution-rate", "0,01", prefix},
             number + "'0,01' to number for option --substitution-rate: ',01' follows the number"},
            {{"--low-rq-fraction", "1ex", prefix},
             number + "'1ex' to number for option --low-rq-fraction: 'ex' follows the number"},
            {{"--reverse-fraction", "0.5\x1b[2J", prefix},
             number + "'0.5\\x1b[2J' to number for option --reverse-fraction: '\\x1b[2J' follows the number"},
            {{prefix, "--reads"}, "option --reads needs a value"},
            {{"--reads", "--fastq", prefix}, "option --reads needs a value"},
            {{"--kinetics=yes", prefix}, "option --kinetics takes no value"},
            {{"--bogus", "1", prefix}, "unknown option --bogus"},
            {{"-j8", prefix}, "unknown option -j8"},
            {{"--reverse-fraction", "1.5", prefix}, "option --reverse-fraction needs a number in [0, 1], got '1.5'"},
            {{prefix, "other"}, "more than one output prefix given: '" + prefix + "' and 'other'"},
            {{"--reads", "5"}, "missing OUTPUT_PREFIX"},
        });
    // All the refusals happen before anything is written, so the folder is still empty.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// No folder is needed: a.fa and r.fa are never opened, because every case is refused first.
TEST(EvalOptions, SegmentReadsRefusesMalformedCommandLines)
{
    const std::string number = "[vkcore] string utility ERROR: cannot convert string ";
    const std::string negative = ", value must not be negative.";
    // "-j -1" takes "-1" as a value and refuses it as negative, but "-j -x" takes no value, so -j
    // lacks one. Hex "0x10" is not read, and -j must lie in 1 to 4096. A bool option followed by
    // "true" takes it as its value, which leaves one file name.
    ExpectRefused(
        "segment-reads",
        {
            {{"--max-edit-distance", "two", "a.fa", "r.fa"}, number + "'two' to number for option --max-edit-distance"},
            {{"--min-poly-a-len=", "a.fa", "r.fa"},
             "[vkcore] string utility ERROR: cannot convert empty string to number for option --min-poly-a-len."},
            {{"--max-edit-distance", "-1", "a.fa", "r.fa"},
             number + "'-1' to number for option --max-edit-distance" + negative},
            {{"--max-poly-a-distance=-5", "a.fa", "r.fa"},
             number + "'-5' to number for option --max-poly-a-distance" + negative},
            {{"--min-poly-a-len", "-3", "a.fa", "r.fa"},
             number + "'-3' to number for option --min-poly-a-len" + negative},
            {{"--max-edit-distance", "2147483648", "a.fa", "r.fa"},
             number + "'2147483648' to number for option --max-edit-distance, value is out of range."},
            {{"-j", "2#", "a.fa", "r.fa"}, number + "'2#' to number for option -j: '#' follows the number"},
            {{"-j", "0x10", "a.fa", "r.fa"}, number + "'0x10' to number for option -j: 'x10' follows the number"},
            {{"-j", "0", "a.fa", "r.fa"}, number + "'0' to number for option -j, value must be at least 1."},
            {{"-j=5000", "a.fa", "r.fa"}, number + "'5000' to number for option -j, value must be at most 4096."},
            {{"-j-1", "a.fa", "r.fa"}, number + "'-1' to number for option -j" + negative},
            {{"-j", "-1", "a.fa", "r.fa"}, number + "'-1' to number for option -j" + negative},
            {{"--num-threads=-2", "a.fa", "r.fa"}, number + "'-2' to number for option --num-threads" + negative},
            {{"a.fa", "r.fa", "--algorithm"}, "option --algorithm needs a value"},
            {{"-j", "-x", "a.fa", "r.fa"}, "option -j needs a value"},
            {{"--algorithm=fast", "a.fa", "r.fa"}, "option --algorithm takes kmer, align or chunk, got 'fast'"},
            {{"--poly-a-detection=yes", "a.fa", "r.fa"}, "option --poly-a-detection takes true or false, got 'yes'"},
            {{"--bogus", "1", "a.fa", "r.fa"}, "unknown option --bogus"},
            {{"-x", "a.fa", "r.fa"}, "unknown option -x"},
            {{"--poly-a-detection", "true", "a.fa"},
             "expected ADAPTERS.fasta and READS.fasta|READS.fastq, got 1 file name"},
            {{"a.fa", "r.fa", "x.fa"}, "expected ADAPTERS.fasta and READS.fasta|READS.fastq, got 3 file names"},
        });
}

// bam-roundtrip reads its counts with the same reader, so a word means one number to every program.
TEST(EvalOptions, RoundtripRefusesMalformedCounts)
{
    // in.bam and out.bam are never created; the names only fill the positional slots.
    const TempDir folder;
    const std::string in = folder.File("in.bam");
    const std::string out = folder.File("out.bam");
    const std::string number = "[vkcore] string utility ERROR: cannot convert string ";
    ExpectRefused(
        "bam-roundtrip",
        {
            {{"-j", "4.5", in, out}, number + "'4.5' to number for option -j: '.5' follows the number"},
            {{"--num-threads", "2 3", in, out},
             number + "'2 3' to number for option --num-threads: ' 3' follows the number"},
            {{"--pieces", "3x", in, out}, number + "'3x' to number for option --pieces: 'x' follows the number"},
            {{"-j", "-1", in, out}, number + "'-1' to number for option -j, value must not be negative."},
            {{"-j=-1", in, out}, number + "'-1' to number for option -j, value must not be negative."},
            {{"--pieces=1", in, out}, number + "'1' to number for option --pieces, value must be at least 2."},
            {{"-j5000", in, out}, number + "'5000' to number for option -j, value must be at most 4096."},
            {{"-x", in, out}, "unknown option -x"},
            {{in, out, "-j"}, "option -j needs a value"},
            {{in}, "expected IN.bam and OUT.bam"},
        });
    // Nothing is written by any refused run.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// A value follows its option as the next word or after '='; a bool option of segment-reads takes
// an optional true or false, which is not a file name.
TEST(EvalOptions, ValuesAreTakenInEitherForm)
{
    const TempDir folder;
    // Runs with --reads in the '=' form and --adapters in the next-word form. The FASTA files and
    // sim.bam written under the "sim" prefix feed the runs below.
    const auto run = RunCommand(
        {BinPath("simulate-reads"), "--reads=3", "--adapters", "2", "--seed", "9", "--kinetics", folder.File("sim")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Veskor::TestSupport::ReadFasta(folder.File("sim.reads.fasta")).size(), 3u);
    EXPECT_EQ(Veskor::TestSupport::ReadFasta(folder.File("sim.adapters.fasta")).size(), 2u);

    // Each form mixes next-word and '=' values. "--poly-a-detection" followed by "-j" takes no
    // value. "-0" is taken as the value zero and runs, although negative values are refused.
    const std::vector<std::vector<std::string>> forms{
        {"--algorithm", "align", "--max-edit-distance=2", "--poly-a-detection", "false"},
        {"--algorithm=kmer", "--max-edit-distance", "2", "--poly-a-detection", "-j", "2"},
        {"--keep-single-alignment=true", "--disable-post-filter", "true", "-j2"},
        {"-j=2", "--num-threads=2", "--max-poly-a-distance", "-0"},
    };
    for (const auto& words : forms) {
        SCOPED_TRACE(words.front());
        std::vector<std::string> command{BinPath("segment-reads")};
        command.insert(command.end(), words.begin(), words.end());
        command.push_back(folder.File("sim.adapters.fasta"));
        command.push_back(folder.File("sim.reads.fasta"));
        const auto segments = RunCommand(command);
        ASSERT_EQ(segments.exitCode, 0) << segments.err;
        // Checks only the header line of the tab-separated output, which shows the run reached its
        // output.
        EXPECT_EQ(segments.out.substr(0, segments.out.find('\n')), "read\tbegin\tend\tlabel\tleft\tright");
    }
    // bam-roundtrip takes its values in the same forms.
    const std::vector<std::vector<std::string>> roundtripForms{{"-j2", "--pieces=3"}, {"-j=2", "--pieces", "2"}};
    for (const auto& words : roundtripForms) {
        std::vector<std::string> command{BinPath("bam-roundtrip")};
        command.insert(command.end(), words.begin(), words.end());
        command.push_back(folder.File("sim.bam"));
        command.push_back(folder.File("copy.bam"));
        const auto copy = RunCommand(command);
        // An EXPECT, so the second form still runs if the first fails.
        EXPECT_EQ(copy.exitCode, 0) << words.front() << ": " << copy.err;
    }
}

// Every value that would make a read's length diverge (insertions before a base without end, or a
// layout past what a read holds), a hole number past 32 bits, or an adapter drawing that never
// ends is refused up front, naming the option; the values at the edge run.
TEST(EvalOptions, SimulatorRefusesValuesThatMakeReadsWithoutEnd)
{
    const TempDir folder;
    const std::string prefix = folder.File("sim");
    // The suffix every read-length refusal ends with; the edge cases below show the limit is
    // inclusive.
    const std::string limit = "; a read holds at most 16777216 bases";
    const std::string layout =
        "the adapters (--adapters, --adapter-max-len or --adapters-file), --insert-max-len and "
        "--junk-max-len make reads of up to ";
    // One adapter of 4 bases and nothing else: the insertions make each read alone.
    const std::vector<std::string> tiny{"--adapters",     "1", "--adapter-min-len", "4", "--adapter-max-len", "4",
                                        "--junk-max-len", "0", "--insert-min-len",  "0", "--insert-max-len",  "0"};
    // The words are taken by value and extended, with the prefix appended last as the positional
    // argument.
    const auto with = [&](std::vector<std::string> words, const std::vector<std::string>& more) {
        words.insert(words.end(), more.begin(), more.end());
        words.push_back(prefix);
        return words;
    };
    // With the 4-base tiny layout the figures fit 4 / (1 − rate): 0.9999998 gives 20,000,000, over
    // the limit, while the edge 0.99999975 gives 16,000,000 and runs. Junk lengths 8388607 and
    // 8388606 differ by 1 and their totals by 2 (16777218 against 16777216), so the junk length
    // counts twice; the total that equals the limit exactly runs. With first hole 2147483647 and 2
    // reads, the second hole would pass 2147483647; starting at 2147483646 the last hole is
    // 2147483647 and runs.
    ExpectRefused("simulate-reads",
                  {
                      {{"--insertion-rate", "1", prefix}, "option --insertion-rate needs a number in [0, 1), got '1'"},
                      {with(tiny, {"--insertion-rate", "0.9999998"}),
                       "option --insertion-rate makes the longest reads 20000000 bases long on average" + limit},
                      {{"--insertion-rate", "0.99999", prefix},
                       "option --insertion-rate makes the longest reads 2292000000 bases long on average" + limit},
                      {{"--insert-max-len", "2147483647", prefix}, layout + "32212255125 bases" + limit},
                      {{"--adapter-max-len", "2147483647", prefix}, layout + "34359760952 bases" + limit},
                      {{"--adapters", "2147483647", prefix}, layout + "3264175142040 bases" + limit},
                      {with(tiny, {"--junk-max-len", "8388607"}), layout + "16777218 bases" + limit},
                      {{"--adapters", "121", "--adapter-min-len", "4", "--adapter-max-len", "4", prefix},
                       "option --adapters asks for 121 adapters, but only 120 distinct ones of 4 to 4 bases exist"},
                      {{"--first-hole", "2147483647", "--reads", "2", prefix},
                       "--first-hole 2147483647 with --reads 2 makes hole numbers past 2147483647"},
                  });
    // Every refusal comes before any file is written.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));

    // Most edge cases use --reads 0, so the settings are checked without building a read of
    // millions of bases. The last case builds one read at rate 0.9.
    const std::vector<std::vector<std::string>> edges{
        with(tiny, {"--insertion-rate", "0.99999975", "--reads", "0"}),
        with(tiny, {"--junk-max-len", "8388606", "--reads", "0"}),
        with({"--adapters", "120", "--adapter-min-len", "4", "--adapter-max-len", "4"}, {"--reads", "0"}),
        with({"--first-hole", "2147483646", "--reads", "2", "--adapters", "2"}, {}),
        with(tiny, {"--insertion-rate", "0.9", "--reads", "1"}),
    };
    for (const auto& words : edges) {
        std::vector<std::string> command{BinPath("simulate-reads")};
        command.insert(command.end(), words.begin(), words.end());
        const auto run = RunCommand(command);
        // An EXPECT, so every edge case is run even if one fails.
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
}

// Outside words in the evaluation programs' messages are escaped, as every name in a message is:
// a terminal never takes them for controls; and a word's line end never cuts a header line.
TEST(EvalOptions, OutsideWordsInMessagesAreEscaped)
{
    const TempDir folder;
    const std::string prefix = folder.File("sim");
    // Both words come from outside: the two positional prefixes and the movie name. Their control
    // characters must come back as backslash escapes.
    ExpectRefused("simulate-reads",
                  {
                      {{prefix + "\x1b]0;", "o\x1b[2Jther"},
                       "more than one output prefix given: '" + prefix + "\\x1b]0;' and 'o\\x1b[2Jther'"},
                      {{"--movie", "m\x1b[31m", prefix},
                       "a movie name must be non-empty without '/', blanks or control characters, got 'm\\x1b[31m'"},
                  });

    // A record whose read group the header does not have.
    const std::string header = "@HD\tVN:1.6\n@RG\tID:abcd1234\tPL:VESKOR\tDS:READTYPE=CCS\tPU:m1\n";
    // An unmapped record whose RG tag holds a control character and names no read group in the
    // header.
    Veskor::BAM::test::WriteBam(folder.File("in.bam"), header,
                                {"m1/1/ccs\t4\t*\t0\t255\t*\t*\t0\t0\tACGT\t*\tRG:Z:ab\x1b[31mx\tzm:i:1"});
    // Runs once as a plain copy and once with --pieces 2; the refusal must be identical on both
    // paths.
    for (const std::string pieces : {"", "2"}) {
        std::vector<std::string> command{BinPath("bam-roundtrip")};
        if (!pieces.empty()) command.insert(command.end(), {"--pieces", pieces});
        command.insert(command.end(), {folder.File("in.bam"), folder.File("out.bam")});
        const auto run = RunCommand(command);
        EXPECT_EQ(run.exitCode, 1) << pieces;
        // The message is exact: the bad ID is escaped, and nothing else is printed.
        EXPECT_EQ(run.err, "bam-roundtrip ERROR: [vkbam] BAM header ERROR: read group ID not found: ab\\x1b[31mx\n")
            << pieces;
    }

    // A line end in a word stays inside simulate-reads' one @PG line.
    const std::string lineEnd = folder.File("a\nb");
    // The output prefix holds a real line end, so every written file name contains one.
    const auto simulated = RunCommand({BinPath("simulate-reads"), "--reads", "1", "--adapters", "2", lineEnd});
    ASSERT_EQ(simulated.exitCode, 0) << simulated.err;
    const Veskor::TestSupport::BamContents bam = Veskor::TestSupport::ReadBam(lineEnd + ".bam");
    // sam_hdr_str gives the whole header text of the written BAM.
    const std::string text = sam_hdr_str(bam.header.get());
    // The CL field shows the line end as a backslash and "n", and the real line end comes only
    // after the whole command, so the @PG line is not split.
    EXPECT_NE(text.find("\tCL:simulate-reads --reads 1 --adapters 2 " + folder.File("a\\nb") + "\n"), std::string::npos)
        << text;
}
