// Runs the built tarno split on simulated reads and checks every file it writes, partly with
// outside tools (samtools, xmllint, and a Python checker built on pysam and msgpack).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Command.h"
#include "tests/support/Files.h"
#include "tests/support/Htslib.h"
#include "tests/support/Simulation.h"
#include "tests/support/TempDir.h"

namespace Veskor::Deconcat {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using TestSupport::CommandResult;
using TestSupport::ReadFile;
using TestSupport::RunCommand;
using TestSupport::RunShell;

const std::string kChecker = std::string{SPLITFLOW_DIR} + "/check_split_output.py";

// The arrays of the issue: 16 adapters with kinetics, both strands of every read, some reads
// below the quality threshold, some missing an adapter, some without any.
const char* const kSimulation =
    "--seed 11 --reads 24 --adapters 16 --insert-min-len 150 --insert-max-len 400 --kinetics --by-strand "
    "--low-rq-fraction 0.15 --drop-internal-fraction 0.2 --drop-first-fraction 0.1 --random-fraction 0.1";

std::string Quote(const std::string& text) { return "'" + text + "'"; }

CommandResult Split(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{TestSupport::BinPath("tarno"), "split"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunCommand(command);
}

std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator{folder}) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The lines of a run's standard error that hold `text`.
std::vector<std::string> LinesHolding(const std::string& err, const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in{err};
    for (std::string line; std::getline(in, line);) {
        if (line.find(text) != std::string::npos) lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> FatalLines(const std::string& err) { return LinesHolding(err, "| FATAL |"); }

// Writes `output`, a copy of the BAM file `input` whose records (not the header) pass through the
// awk program `edit`, which sees each as fields separated by tabs and counts them in n.
void WriteEditedCopy(const std::string& input, const std::string& edit, const std::string& output)
{
    const CommandResult run =
        RunShell("samtools view -h " + Quote(input) + " | awk 'BEGIN{OFS=\"\\t\"} /^@/ {print; next} {n++} " + edit +
                 "' | " + "samtools view -b -o " + Quote(output) + " -");
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

// Nothing for equal texts, else the first line in which they differ, as each has it (records are
// long lines: only their starts are shown).
std::string FirstDifference(const std::string& actual, const std::string& expected)
{
    std::istringstream a{actual};
    std::istringstream e{expected};
    std::string lineA;
    std::string lineE;
    for (int n = 1;; ++n) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreE = static_cast<bool>(std::getline(e, lineE));
        if (!moreA && !moreE) return "";
        if (moreA != moreE || lineA != lineE) {
            return "line " + std::to_string(n) + ":\n  " + (moreA ? lineA.substr(0, 400) : "(none)") +
                   "\nexpected:\n  " + (moreE ? lineE.substr(0, 400) : "(none)");
        }
    }
}

// The name of the record at 1-based position `n` of a BAM file.
std::string RecordName(const std::string& bam, int n)
{
    const CommandResult view =
        RunShell("samtools view " + Quote(bam) + " | sed -n " + std::to_string(n) + "p | cut -f1 | tr -d '\\n'");
    EXPECT_EQ(view.exitCode, 0) << view.err;
    return view.out;
}

class SplitProgramTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { reads_ = std::make_unique<TestSupport::SimulatedReads>(kSimulation); }
    static void TearDownTestSuite() { reads_.reset(); }

    static const TestSupport::SimulatedReads& Reads() { return *reads_; }

    // The records of a BAM file as samtools prints them, header left out.
    static std::string Records(const std::string& bam)
    {
        const CommandResult view = RunShell("samtools view " + Quote(bam));
        EXPECT_EQ(view.exitCode, 0) << view.err;
        return view.out;
    }

    static std::unique_ptr<TestSupport::SimulatedReads> reads_;
    TestSupport::TempDir dir_;
};

std::unique_ptr<TestSupport::SimulatedReads> SplitProgramTest::reads_;

TEST_F(SplitProgramTest, WritesEveryFileWithContentsAnOutsideCheckerAccepts)
{
    const std::string out = dir_.File("out.bam");
    const CommandResult run = Split({"-j", "4", "--log-level", "INFO", Reads().Bam(), Reads().AdaptersFasta(), out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Entries(dir_.Path()),
              (std::vector<std::string>{"out.bam", "out.bam.vki", "out.ligations.csv", "out.non_passing.bam",
                                        "out.non_passing.bam.vki", "out.read_lengths.csv", "out.summary.csv",
                                        "out.summary.json"}));
    const CommandResult check = RunCommand({"/usr/bin/python3", kChecker, Reads().Bam(), dir_.File("out"), "16"});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_THAT(check.out, ::testing::ContainsRegex("[1-9][0-9]* segment reads, [1-9][0-9]* non-passing reads"));

    // The run's own account: every record read, the segment reads written.
    EXPECT_THAT(run.err, HasSubstr("| INFO | Input Reads  : 48\n"));
    const std::string records = Records(out);
    const auto segmentReads = std::count(records.begin(), records.end(), '\n');
    EXPECT_THAT(run.err, HasSubstr("| INFO | Output Reads : " + std::to_string(segmentReads) + "\n"));
    EXPECT_EQ(RunShell("samtools quickcheck -u " + Quote(out) + " " + Quote(dir_.File("out.non_passing.bam"))).exitCode,
              0);
}

TEST_F(SplitProgramTest, SerialAndParallelRunsWriteTheSameRecordsAndTables)
{
    const std::vector<std::vector<std::string>> modes = {{"--serial"},
                                                         {"-j", "1"},
                                                         {"-j", "4", "--chunk-size", "1"},
                                                         {"-j", "4", "--chunk-size", "5"},
                                                         {"-j", "4", "--chunk-size", "0"},
                                                         {"-j", "4", "--chunk-size", "-1"},
                                                         {"-j", "4", "--chunk-size=-5"},
                                                         {"-j", "3", "--algorithm", "align"}};
    std::vector<std::string> reference;
    for (std::size_t m = 0; m < modes.size(); ++m) {
        const std::string prefix = dir_.File("run" + std::to_string(m));
        std::vector<std::string> arguments = modes[m];
        arguments.insert(arguments.end(), {Reads().Bam(), Reads().AdaptersFasta(), prefix + ".bam"});
        const CommandResult run = Split(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> contents{Records(prefix + ".bam"), Records(prefix + ".non_passing.bam")};
        for (const char* table : {".read_lengths.csv", ".ligations.csv", ".summary.csv"})
            contents.push_back(ReadFile(prefix + table));
        if (m == 0) {
            reference = contents;
            EXPECT_FALSE(reference[0].empty());
        } else if (modes[m].back() == "align") {
            // Another finder: the same kind of files, not necessarily the same cuts.
            EXPECT_EQ(contents[2].substr(0, contents[2].find('\n')),
                      "zmw,original_read_length,m_read_length,"
                      "concatenation_factor");
        } else {
            for (std::size_t i = 0; i < contents.size(); ++i) EXPECT_EQ(contents[i], reference[i]) << m << " " << i;
        }
    }
}

TEST_F(SplitProgramTest, DatasetXmlInputAndAdaptersGiveTheOutputDatasetXml)
{
    // A dataset listing the reads twice under two names, and an adapter set listing the FASTA.
    fs::copy_file(Reads().Bam(), dir_.File("second.bam"));
    fs::copy_file(Reads().Bam(), dir_.File("reads.bam"));
    fs::copy_file(Reads().AdaptersFasta(), dir_.File("adapters.fasta"));
    std::ofstream{dir_.File("in.consensusreadset.xml")}
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<ConsensusReadSet xmlns=\"http://veskor.com/VeskorDatasets.xsd\" "
           "MetaType=\"Veskor.DataSet.ConsensusReadSet\" Name=\"my reads\" Tags=\"ccs\" "
           "UniqueId=\"8a1c2b3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d\" Version=\"3.0.1\">\n"
           "<ExternalResources xmlns=\"http://veskor.com/VeskorBaseDataModel.xsd\">\n"
           "<ExternalResource MetaType=\"Veskor.ConsensusReadFile.ConsensusReadBamFile\" ResourceId=\"reads.bam\"/>\n"
           "<ExternalResource MetaType=\"Veskor.ConsensusReadFile.ConsensusReadBamFile\" ResourceId=\"second.bam\"/>\n"
           "</ExternalResources>\n</ConsensusReadSet>\n";
    // The usual adapters dataset: an adapter set, which has no kind of its own among the datasets.
    std::ofstream{dir_.File("adapters.adapterset.xml")}
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<AdapterSet xmlns=\"http://veskor.com/VeskorDatasets.xsd\" MetaType=\"Veskor.DataSet.AdapterSet\" "
           "Version=\"3.0.1\">\n"
           "<ExternalResources xmlns=\"http://veskor.com/VeskorBaseDataModel.xsd\">\n"
           "<ExternalResource MetaType=\"Veskor.AdapterFile.AdapterFastaFile\" ResourceId=\"adapters.fasta\"/>\n"
           "</ExternalResources>\n</AdapterSet>\n";

    const std::string xml = dir_.File("out.consensusreadset.xml");
    const CommandResult run = Split({dir_.File("in.consensusreadset.xml"), dir_.File("adapters.adapterset.xml"), xml});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // One warning names the BAM file that is not split.
    EXPECT_THAT(run.err, ::testing::MatchesRegex("[^\n]*\\| WARN \\| [^\n]*not split: [^\n]*second.bam\n"));

    const CommandResult direct = Split({Reads().Bam(), Reads().AdaptersFasta(), dir_.File("direct.bam")});
    ASSERT_EQ(direct.exitCode, 0) << direct.err;
    EXPECT_EQ(Records(dir_.File("out.consensusreadset.bam")), Records(dir_.File("direct.bam")));
    EXPECT_EQ(Records(dir_.File("out.consensusreadset.non_passing.bam")), Records(dir_.File("direct.non_passing.bam")));
    EXPECT_EQ(ReadFile(dir_.File("out.consensusreadset.ligations.csv")), ReadFile(dir_.File("direct.ligations.csv")));

    ASSERT_EQ(RunShell("xmllint --noout " + Quote(xml)).exitCode, 0);
    const std::string text = ReadFile(xml);
    EXPECT_THAT(text, HasSubstr("Name=\"my reads Segmented Reads\""));
    EXPECT_THAT(text, HasSubstr("Tags=\"ccs,segment\""));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("8a1c2b3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d")));
    // Only the segment reads are the dataset's reads; the rest are supplemental.
    for (const char* resource : {"out.consensusreadset.bam\"", "out.consensusreadset.bam.vki\"",
                                 "out.consensusreadset.non_passing.bam\"", "out.consensusreadset.ligations.csv\"",
                                 "out.consensusreadset.summary.csv\"", "out.consensusreadset.summary.json\""}) {
        EXPECT_THAT(text, HasSubstr(resource)) << resource;
    }
    EXPECT_THAT(text, ::testing::Not(HasSubstr("ResourceId=\"reads.bam\"")));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("read_lengths")));
    const std::string records = Records(dir_.File("out.consensusreadset.bam"));
    const auto count = std::count(records.begin(), records.end(), '\n');
    EXPECT_THAT(text, ::testing::ContainsRegex("<([a-z]+:)?NumRecords>" + std::to_string(count) + "<"));
    for (const auto& name : Entries(dir_.Path())) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
}

// Names in the XML are relative to its own folder, so it can move with its files.
TEST_F(SplitProgramTest, TheOutputXmlNamesItsFilesFromItsOwnFolder)
{
    fs::create_directory(dir_.File("run"));
    const CommandResult run =
        RunShell("cd " + Quote(dir_.Path().string()) + " && " + Quote(TestSupport::BinPath("tarno")) + " split " +
                 Quote(Reads().Bam()) + " " + Quote(Reads().AdaptersFasta()) + " run/out.xml");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string xml = dir_.File("run/out.xml");
    ASSERT_EQ(RunShell("xmllint --noout --relaxng " +
                       Quote(std::string{SPLITFLOW_DIR} + "/../../../bam/dataset/DataSetXml.rng") + " " + Quote(xml))
                  .exitCode,
              0);
    const std::string text = ReadFile(xml);
    EXPECT_THAT(text, HasSubstr("Name=\" Segmented Reads\""));
    EXPECT_THAT(text, HasSubstr("Tags=\"segment\""));
    EXPECT_THAT(text, HasSubstr("ResourceId=\"out.bam\""));
    EXPECT_THAT(text, HasSubstr("ResourceId=\"out.non_passing.bam.vki\""));
    EXPECT_THAT(text, HasSubstr("ResourceId=\"out.summary.json\""));
}

// Run from a third folder, with a dataset XML input in one folder and the output XML in another:
// every name the output XML lists leads, from the XML's own folder, to a file split wrote.
TEST_F(SplitProgramTest, OutputXmlNamesResolveFromItsOwnFolder)
{
    fs::create_directories(dir_.Path() / "in");
    fs::create_directories(dir_.Path() / "out");
    fs::create_directories(dir_.Path() / "work" / "deeper");  // not the input's depth
    fs::copy_file(Reads().Bam(), dir_.Path() / "in" / "reads.bam");
    std::ofstream{dir_.Path() / "in" / "set.consensusreadset.xml"}
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<ConsensusReadSet xmlns=\"http://veskor.com/VeskorDatasets.xsd\" "
           "MetaType=\"Veskor.DataSet.ConsensusReadSet\" Name=\"n\" Tags=\"\" "
           "UniqueId=\"8a1c2b3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d\" Version=\"3.0.1\">\n"
           "<ExternalResources xmlns=\"http://veskor.com/VeskorBaseDataModel.xsd\">\n"
           "<ExternalResource MetaType=\"Veskor.ConsensusReadFile.ConsensusReadBamFile\" ResourceId=\"reads.bam\"/>\n"
           "</ExternalResources>\n</ConsensusReadSet>\n";
    const CommandResult run = RunShell(
        "cd " + Quote((dir_.Path() / "work" / "deeper").string()) + " && " + Quote(TestSupport::BinPath("tarno")) +
        " split ../../in/set.consensusreadset.xml " + Quote(Reads().AdaptersFasta()) + " ../../out/run.xml");
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::string text = ReadFile(dir_.Path() / "out" / "run.xml");
    std::vector<std::string> names;
    const std::string key = "ResourceId=\"";
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const auto begin = at + key.size();
        names.push_back(text.substr(begin, text.find('"', begin) - begin));
    }
    EXPECT_EQ(names.size(), 7u) << text;  // both BAM files with their indexes, the three reports
    for (const auto& name : names) {
        const fs::path resolved = fs::path{name}.is_absolute() ? fs::path{name} : dir_.Path() / "out" / name;
        EXPECT_TRUE(fs::is_regular_file(resolved)) << name;
        EXPECT_EQ(resolved.lexically_normal().parent_path(), (dir_.Path() / "out").lexically_normal()) << name;
    }
}

// Each failure ends the run with exit code 1 and one FATAL line, and leaves no output behind.
TEST_F(SplitProgramTest, FailuresExitWithOneClearLineAndLeaveNoOutput)
{
    const std::string bam = dir_.File("in.bam");
    fs::copy_file(Reads().Bam(), bam);
    const std::string adapters = dir_.File("ad.fasta");
    fs::copy_file(Reads().AdaptersFasta(), adapters);
    // Cut where the end-of-file block starts: every record is whole.
    const std::string packed = ReadFile(bam);
    std::ofstream{dir_.File("cut.bam"), std::ios::binary} << packed.substr(0, packed.size() - 28);
    fs::create_symlink(bam, dir_.File("link.bam"));
    fs::create_directory(dir_.File("dir.xml"));
    fs::create_symlink(adapters, dir_.File("o.ligations.csv"));
    // Split output as input.
    const TestSupport::TempDir splitDir;
    ASSERT_EQ(Split({bam, adapters, splitDir.File("s.bam")}).exitCode, 0);
    fs::copy_file(splitDir.File("s.bam"), dir_.File("segments.bam"));
    // Adapters files that hold no adapter.
    std::ofstream{dir_.File("empty.fasta")}.flush();
    std::ofstream{dir_.File("bases.fasta")} << "ACGTTGCAAGGCTTAC\nTTGACCAGTAGG\n";
    std::ofstream{dir_.File("none.adapterset.xml")}
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<BarcodeSet xmlns=\"http://veskor.com/VeskorDatasets.xsd\" MetaType=\"Veskor.DataSet.BarcodeSet\" "
           "Version=\"3.0.1\">\n"
           "<ExternalResources xmlns=\"http://veskor.com/VeskorBaseDataModel.xsd\">\n"
           "<ExternalResource MetaType=\"Veskor.SubreadFile.SubreadBamFile\" ResourceId=\"in.bam\"/>\n"
           "</ExternalResources>\n</BarcodeSet>\n";
    // Reads whose 30th record (one above the quality threshold) has no usable hole number.
    const std::string read30 = RecordName(bam, 30);
    for (const auto& [name, zm] : std::vector<std::pair<std::string, std::string>>{
             {"nozm.bam", ""}, {"textzm.bam", " OFS \"zm:Z:14\""}, {"bigzm.bam", " OFS \"zm:i:3000000000\""}}) {
        WriteEditedCopy(
            bam, "n==30 {s=$1; for(i=2;i<=NF;i++) if ($i !~ /^zm:/) s = s OFS $i; print s" + zm + "; next} {print}",
            dir_.File(name));
    }
    // The same read with 10 values of its "fi" cut off.
    WriteEditedCopy(bam,
                    "n==30 {for(i=12;i<=NF;i++) if ($i ~ /^fi:/) {k=split($i,v,\",\"); s=v[1]; "
                    "for(j=2;j<=k-10;j++) s=s\",\"v[j]; $i=s}; print; next} {print}",
                    dir_.File("shortfi.bam"));
    const CommandResult bases30 = RunShell("samtools view " + Quote(bam) + " | sed -n 30p | cut -f10 | tr -d '\\n'");
    const std::size_t length30 = bases30.out.size();
    const std::vector<std::string> before = Entries(dir_.Path());

    struct Case
    {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{bam, adapters, dir_.File("in.xml")}, "output is the same file as an input"},
        {{bam, adapters, dir_.File("link.xml")}, "output is the same file as an input"},
        {{bam, adapters, dir_.File("o.bam")}, "output is the same file as an input"},
        {{dir_.File("cut.bam"), adapters, dir_.File("out.bam")}, "missing end-of-file block"},
        {{dir_.File("segments.bam"), adapters, dir_.File("out.bam")}, "already segment reads"},
        {{bam, adapters, dir_.File("dir.xml")}, "output exists and is not a regular file"},
        {{bam, adapters, dir_.File("missing/out.bam")}, "could not open file for writing"},
        {{"--serial", dir_.File("nothing.bam"), adapters, dir_.File("out.bam")}, "ERROR: "},
        {{bam, dir_.File("empty.fasta"), dir_.File("out.bam")},
         "no adapter in the adapters file (a FASTA record starts with '>'):\n  file: " + dir_.File("empty.fasta")},
        {{bam, dir_.File("bases.fasta"), dir_.File("out.bam")},
         "no adapter in the adapters file (a FASTA record starts with '>'):\n  file: " + dir_.File("bases.fasta")},
        {{bam, dir_.File("none.adapterset.xml"), dir_.File("out.bam")},
         "the adapters dataset lists no FASTA file (no resource whose MetaType holds \"fasta\"):\n  file: " +
             dir_.File("none.adapterset.xml")},
        {{dir_.File("nozm.bam"), adapters, dir_.File("out.bam")},
         "read has no hole number (zm tag):\n  read: " + read30 + "\n  file: " + dir_.File("nozm.bam")},
        {{"--serial", dir_.File("textzm.bam"), adapters, dir_.File("out.bam")},
         "hole number (zm tag) is not a 32-bit integer:\n  read: " + read30 + "\n  file: " + dir_.File("textzm.bam") +
             "\n  reason: "},
        {{dir_.File("bigzm.bam"), adapters, dir_.File("out.bam")},
         "hole number (zm tag) is not a 32-bit integer:\n  read: " + read30 + "\n  file: " + dir_.File("bigzm.bam") +
             "\n  reason: bad numeric conversion: positive overflow"},
        {{dir_.File("shortfi.bam"), adapters, dir_.File("out.bam")},
         "per-base tag 'fi' holds " + std::to_string(length30 - 10) + " values against " + std::to_string(length30) +
             " bases:\n  read: " + read30 + "\n  file: " + dir_.File("shortfi.bam")},
    };
    for (const Case& c : cases) {
        const CommandResult run = Split(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.message;
        // Each case is reported, not only the first that fails.
        EXPECT_THAT(FatalLines(run.err), ::testing::ElementsAre(HasSubstr("| FATAL | ERROR: "))) << run.err;
        EXPECT_THAT(run.err, HasSubstr(c.message));
        // The input without its end-of-file block is warned about once, not once per opening.
        EXPECT_EQ(LinesHolding(run.err, "missing EOF block").size(), c.arguments[0] == dir_.File("cut.bam") ? 1U : 0U)
            << run.err;
        EXPECT_EQ(Entries(dir_.Path()), before) << run.err;
    }
    EXPECT_EQ(ReadFile(bam), packed);
}

// Split's own tags on the input reads, of other types than split writes: the output is that of
// the same reads without them, so undo reads it back.
TEST_F(SplitProgramTest, SplitTagsOnTheInputReadsAreSetAfresh)
{
    WriteEditedCopy(Reads().Bam(), "{print $0 OFS \"di:i:7\" OFS \"dl:i:-1\" OFS \"dr:Z:x\" OFS \"ds:B:C,1\"}",
                    dir_.File("tagged.bam"));
    for (const auto& [input, output] : std::vector<std::pair<std::string, std::string>>{
             {Reads().Bam(), dir_.File("clean.bam")}, {dir_.File("tagged.bam"), dir_.File("tagged.out.bam")}}) {
        const CommandResult run = Split({"-j", "4", input, Reads().AdaptersFasta(), output});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    const std::string segments = Records(dir_.File("clean.bam"));
    const std::string nonPassing = Records(dir_.File("clean.non_passing.bam"));
    EXPECT_FALSE(segments.empty());
    EXPECT_FALSE(nonPassing.empty());
    EXPECT_EQ(FirstDifference(Records(dir_.File("tagged.out.bam")), segments), "");
    EXPECT_EQ(FirstDifference(Records(dir_.File("tagged.out.non_passing.bam")), nonPassing), "");
    const CommandResult undo =
        RunCommand({TestSupport::BinPath("tarno"), "undo", dir_.File("tagged.out.bam"), dir_.File("undone.bam")});
    EXPECT_EQ(undo.exitCode, 0) << undo.err;
}

// Reads whose cut meets two overlapping adapters (13 and 14, once among 226 reads): the marker of
// the overlap joins no insert, so "ligations.csv" counts exactly the segment reads between each
// pair of adapters, which the checker compares.
TEST_F(SplitProgramTest, LigationsCountTheSegmentReadsBetweenTheirAdapters)
{
    const TestSupport::SimulatedReads overlapping{"--seed 7 --reads 113 --by-strand"};
    const std::string out = dir_.File("out.bam");
    const CommandResult run = Split({"-j", "4", overlapping.Bam(), overlapping.AdaptersFasta(), out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const CommandResult check = RunCommand({"/usr/bin/python3", kChecker, overlapping.Bam(), dir_.File("out"), "16"});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    // The read with the overlap goes to the non-passing file.
    EXPECT_THAT(check.out, ::testing::ContainsRegex("[1-9][0-9]* segment reads, [1-9][0-9]* non-passing reads"));
}

TEST_F(SplitProgramTest, CommandLineErrorsAreRefusedBeforeTheRun)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{Reads().Bam(), Reads().AdaptersFasta()},
          std::vector<std::string>{"--algorithm", "foo", Reads().Bam(), Reads().AdaptersFasta(), dir_.File("o.bam")}}) {
        const CommandResult run = Split(arguments);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_THAT(run.err, HasSubstr("ERROR"));
        EXPECT_TRUE(Entries(dir_.Path()).empty());
    }
}

// A read without "rq" in the middle of a parallel run: the run stops (no hang), and nothing it
// wrote stays.
TEST_F(SplitProgramTest, AReadWithoutQualityStopsAParallelRun)
{
    // Drop the quality tag of the 30th record.
    WriteEditedCopy(Reads().Bam(),
                    "n==30 {s=$1; for(i=2;i<=NF;i++) if ($i !~ /^rq:/) s = s OFS $i; print s; next} {print}",
                    dir_.File("in.bam"));
    const std::vector<std::string> before = Entries(dir_.Path());
    for (const char* chunk : {"1", "5"}) {
        const CommandResult run = Split(
            {"-j", "4", "--chunk-size", chunk, dir_.File("in.bam"), Reads().AdaptersFasta(), dir_.File("out.bam")});
        EXPECT_EQ(run.exitCode, 1);
        const auto fatal = FatalLines(run.err);
        ASSERT_EQ(fatal.size(), 1U) << run.err;
        EXPECT_THAT(fatal[0], HasSubstr("ERROR: [vkbam] BAM record ERROR: read has no read quality (rq tag):"));
        EXPECT_THAT(run.err, HasSubstr(":\n  read: "));
        EXPECT_THAT(run.err, HasSubstr("\n  file: " + dir_.File("in.bam")));
        EXPECT_EQ(Entries(dir_.Path()), before);
    }
}

// A full disk, as a file-size limit: the write fails with the system's reason, nothing stays.
TEST_F(SplitProgramTest, AFullDiskIsReportedWithItsReason)
{
    const std::string command = "trap '' XFSZ; ulimit -f 64; " + Quote(TestSupport::BinPath("tarno")) + " split " +
                                Quote(Reads().Bam()) + " " + Quote(Reads().AdaptersFasta()) + " " +
                                Quote(dir_.File("out.bam"));
    const CommandResult run = RunShell(command);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const auto fatal = FatalLines(run.err);
    ASSERT_EQ(fatal.size(), 1U) << run.err;
    EXPECT_THAT(run.err, HasSubstr("reason: File too large"));
    EXPECT_TRUE(Entries(dir_.Path()).empty());
}

}  // namespace
}  // namespace Veskor::Deconcat
