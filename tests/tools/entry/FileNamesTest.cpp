// A file name may hold any byte but '/' and NUL. The built tarno's split and undo take names with
// a tab, newline or other control character like any other: a header line cannot hold those, and
// a control character would reach the terminal that shows the header, so the command line in the
// output's program line has them escaped, as messages and log lines have, where a name must stay on
// its line.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/ScratchDev.h"
#include "tests/support/Simulation.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using Veskor::TestSupport::Lines;
using Veskor::TestSupport::RunCommand;

ProgramRun Samtools(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{"samtools"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunCommand(command);
}

// The header lines samtools reads from `bam`, but the program lines of tarno, and those lines'
// command lines.
struct HeaderLines
{
    std::vector<std::string> others;
    std::vector<std::string> commandLines;
};

HeaderLines HeaderOf(const std::string& bam)
{
    const ProgramRun view = Samtools({"view", "--no-PG", "-H", bam});
    EXPECT_EQ(view.exitCode, 0) << view.err;
    HeaderLines header;
    for (const std::string& line : Lines(view.out)) {
        if (!line.starts_with("@PG\tID:tarno-")) {
            header.others.push_back(line);
            continue;
        }
        const auto field = line.find("\tCL:");
        header.commandLines.push_back(field == std::string::npos ? "" : line.substr(field + 4));
    }
    return header;
}

// Every record of `bam` as samtools prints it.
std::string RecordsOf(const std::string& bam)
{
    const ProgramRun view = Samtools({"view", "--no-PG", bam});
    EXPECT_EQ(view.exitCode, 0) << view.err;
    return view.out;
}

std::string WithoutUuids(const std::string& text)
{
    return std::regex_replace(text, std::regex{"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"}, "UUID");
}

TEST(FileNames, ATabOrNewlineInANameGivesTheOutputsOfAnyOtherName)
{
    const Veskor::TestSupport::SimulatedReads reads{
        "--seed 5 --reads 6 --adapters 4 --insert-min-len 300 --insert-max-len 500"};
    const TempDir folder;
    const std::string in = folder.File("in.bam");
    fs::copy_file(reads.Bam(), in);
    const std::string adapters = reads.AdaptersFasta();

    // The same runs under plain names, to compare with.
    const std::string plain = folder.File("plain");
    ASSERT_EQ(RunTarno({"split", in, adapters, plain + ".bam"}).exitCode, 0);
    ASSERT_EQ(RunTarno({"undo", plain + ".bam", plain + ".back.bam"}).exitCode, 0);

    struct Case
    {
        std::string name;     // the last part of every file name of the runs
        std::string escaped;  // as the program line's command line writes it
    };
    const Case cases[] = {
        {"a\nb", "a\\nb"},
        {"tab\there\t", "tab\\there\\t"},
        {"\r\x01\x1b[0m", "\\r\\x01\\x1b[0m"},
        // A backslash before a letter of an escape is escaped too, so the line reads back.
        {"dir\\name\tx", "dir\\\\name\\tx"},
        // C1 controls as UTF-8 (U+0080, U+009B, U+009F) and a lone byte 0x9B are escaped as in
        // messages, so that samtools view -H sends none to a terminal; U+00A0 is no control.
        {"c1\xc2\x80\xc2\x9b[0m\xc2\x9f\x9b\xc2\xa0", "c1\\xc2\\x80\\xc2\\x9b[0m\\xc2\\x9f\\x9b\xc2\xa0"},
    };
    const char* const splitOutputs[] = {".bam.vki", ".non_passing.bam.vki", ".ligations.csv", ".read_lengths.csv",
                                        ".summary.csv"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escaped);
        const std::string name = folder.File(c.name);
        const std::string escaped = folder.File(c.escaped);
        fs::copy_file(in, name + ".in.bam");

        const ProgramRun split = RunTarno({"split", name + ".in.bam", adapters, name + ".bam"});
        ASSERT_EQ(split.exitCode, 0) << split.err;
        EXPECT_EQ(split.err, "");
        for (const char* suffix : splitOutputs) EXPECT_TRUE(fs::is_regular_file(name + suffix)) << suffix;
        for (const std::string bam : {".bam", ".non_passing.bam"}) {
            SCOPED_TRACE(bam);
            EXPECT_EQ(RecordsOf(name + bam), RecordsOf(plain + bam));
            const HeaderLines header = HeaderOf(name + bam);
            EXPECT_EQ(header.others, HeaderOf(plain + bam).others);
            EXPECT_THAT(header.commandLines,
                        ElementsAre("tarno split " + escaped + ".in.bam " + adapters + " " + escaped + ".bam"));
        }
        for (const char* report : {".ligations.csv", ".read_lengths.csv", ".summary.csv"}) {
            EXPECT_EQ(ReadFile(name + report), ReadFile(plain + report)) << report;
        }
        EXPECT_EQ(WithoutUuids(ReadFile(name + ".summary.json")), WithoutUuids(ReadFile(plain + ".summary.json")));

        // Undo reads split's outputs through their indexes.
        const ProgramRun undo = RunTarno({"undo", name + ".bam", name + ".back.bam"});
        ASSERT_EQ(undo.exitCode, 0) << undo.err;
        EXPECT_EQ(undo.err, "");
        EXPECT_TRUE(fs::is_regular_file(name + ".back.bam.vki"));
        EXPECT_EQ(RecordsOf(name + ".back.bam"), RecordsOf(plain + ".back.bam"));
        const HeaderLines header = HeaderOf(name + ".back.bam");
        EXPECT_EQ(header.others, HeaderOf(plain + ".back.bam").others);
        EXPECT_THAT(header.commandLines,
                    ElementsAre("tarno split " + escaped + ".in.bam " + adapters + " " + escaped + ".bam",
                                "tarno undo " + escaped + ".bam " + escaped + ".back.bam"));
    }
}

// tarno writes files only. An output named "-", or one whose name or the name of a file made from
// it leads through links to standard output (here a file, as after ">> f.bam") or another open
// descriptor, is refused before anything is written: renaming an output onto such a name would
// replace the link itself, and split would write its other files beside it.
class StreamOutputRun
{
public:
    StreamOutputRun() { Veskor::TestSupport::WriteFile(redirected_, kHeld); }

    const TempDir& Folder() const { return folder_; }

    // Runs `tool` with the output `output` in the folder, its command line made by `wrap`, and
    // expects it refused for the name `refused` with the folder and standard output's file as they
    // were.
    void ExpectRefused(
        const std::string& tool, const std::string& output, const std::string& refused,
        const std::function<std::string(const std::string&)>& wrap = [](const std::string& command) {
            return command;
        }) const
    {
        using Veskor::TestSupport::ShellQuoted;
        SCOPED_TRACE(tool + output);
        const auto before = Veskor::TestSupport::FolderContents(folder_.Path());
        const auto result = Veskor::TestSupport::RunShell(wrap(
            "cd " + ShellQuoted(folder_.Path().string()) + " && " + ShellQuoted(Veskor::TestSupport::BinPath("tarno")) +
            " " + tool + ShellQuoted(output) + " >> " + ShellQuoted(redirected_)));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(result.err, ::testing::HasSubstr("an output must be a file, not standard output or another open "
                                                     "descriptor:\n  file: " +
                                                     refused + "\n"));
        // Links are listed with their targets: one replaced by a file shows.
        EXPECT_EQ(Veskor::TestSupport::FolderContents(folder_.Path()), before);
        EXPECT_EQ(ReadFile(redirected_), kHeld);
    }

private:
    static constexpr const char* kHeld = "what standard output's file held\n";

    const TempDir folder_;
    const std::string redirected_ = folder_.File("f.bam");
};

// The command lines of split and undo but for the output name.
std::vector<std::string> SplitAndUndoRuns()
{
    const Veskor::TestSupport::SharedSplitReads& split =
        Veskor::TestSupport::SharedSplitReads::Of("--seed 3 --reads 8 --adapters 4");
    using Veskor::TestSupport::ShellQuoted;
    return {"split " + ShellQuoted(split.Bam()) + " " + ShellQuoted(split.Adapters()) + " ",
            "undo " + ShellQuoted(split.Segments()) + " "};
}

TEST(FileNames, AnOutputThatIsAStandardStreamIsRefusedBeforeAnythingIsWritten)
{
    const std::vector<std::string> tools = SplitAndUndoRuns();
    struct Case
    {
        const std::string& tool;
        std::string output;  // in the run's folder, but "-"
        std::string link;    // in the run's folder, to /proc/self/fd/1; the name refused when not empty
    };
    const Case cases[] = {
        {tools[0], "so", "so"},
        {tools[0], "-", ""},
        // The files made from the output's name count as much as the output itself.
        {tools[0], "out.bam", "out.non_passing.bam"},
        {tools[0], "out.bam", "out.bam.vki"},
        {tools[1], "so", "so"},
        {tools[1], "-", ""},
        {tools[1], "out.bam", "out.bam.vki"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const StreamOutputRun run;
        const std::string output = c.output == "-" ? c.output : run.Folder().File(c.output);
        if (!c.link.empty()) fs::create_symlink("/proc/self/fd/1", run.Folder().File(c.link));
        run.ExpectRefused(c.tool, output, c.link.empty() ? output : run.Folder().File(c.link));
    }
}

// As root, who may write into /dev, the names under /dev are tried where a folder of the test
// stands in for it, holding the two links they go through.
TEST(FileNames, AStandardStreamsNameUnderDevIsRefusedBeforeAnythingIsWritten)
{
    const std::string why = Veskor::TestSupport::WhyNoScratchDev();
    if (!why.empty()) GTEST_SKIP() << why;
    for (const std::string& tool : SplitAndUndoRuns()) {
        for (const std::string output : {"/dev/stdout", "/dev/fd/1"}) {
            const StreamOutputRun run;
            const fs::path dev = run.Folder().Path() / "dev";
            fs::create_directory(dev);
            fs::create_symlink("/proc/self/fd/1", dev / "stdout");
            fs::create_symlink("/proc/self/fd", dev / "fd");
            run.ExpectRefused(tool, output, output, [&](const std::string& command) {
                return Veskor::TestSupport::WithScratchDev(command, dev);
            });
        }
    }
}

// The escapes are those of the program line; a plain name prints as it is (ProgramTest).
TEST(FileNames, MessagesAndLogLinesKeepANameOnItsLine)
{
    const Veskor::TestSupport::SimulatedReads reads{"--seed 5 --reads 3 --adapters 4"};
    const TempDir folder;
    const std::string dir = folder.Path().string() + "/";
    fs::copy_file(reads.Bam(), folder.File("in\tput.bam"));
    {
        const std::string bam = ReadFile(reads.Bam());
        std::ofstream{folder.File("no\teof.bam"), std::ios::binary} << bam.substr(0, bam.size() - 28);
    }
    const std::string adapters = reads.AdaptersFasta();
    const std::string out = folder.File("out.bam");
    const std::string missing = "| T | FATAL | ERROR: [vkbam] BAM file ERROR: could not open:\n  file: " + dir +
                                "a\\nb.bam\n  reason: No such file or directory\n";

    struct Case
    {
        std::vector<std::string> arguments;
        std::string err;  // timestamps as "T"
    };
    const Case cases[] = {
        {{"split", dir + "a\nb.bam", adapters, out}, missing},
        {{"split", dir + "a\nb.bam", adapters, out, "--log-file", dir + "no\nfolder/x.log"},
         "tarno WARNING: could not open log file '" + dir +
             "no\\nfolder/x.log' (No such file or directory), log lines are dropped; FATAL lines go to standard "
             "error\n" +
             missing},
        {{"split", dir + "a\nb.bam", adapters, out, "--alarms", dir + "no\nfolder/alarms.json"},
         missing + "| T | FATAL | Could not rewrite alarms JSON to " + dir +
             "no\\nfolder/alarms.json: No such file or directory\n"},
        {{"split", dir + "in\tput.bam", adapters, out, "--log-file", dir + "in\tput.bam"},
         "tarno ERROR: '[vkcore] command line ERROR: --log-file names a file the run reads or writes; it is not "
         "overwritten:\n  file: " +
             dir + "in\\tput.bam\n  run file: " + dir + "in\\tput.bam'\n"},
        {{"split", dir + "no\teof.bam", adapters, out},
         "| T | WARN | [vkbam] BAM file WARNING: missing EOF block, file may be truncated: " + dir +
             "no\\teof.bam\n| T | FATAL | ERROR: [vkbam] BAM reader ERROR: cannot read from corrupted file:\n  file: " +
             dir + "no\\teof.bam\n  reason: missing end-of-file block, file is probably truncated\n"},
    };
    const auto withoutTimes = [](const std::string& text) {
        return std::regex_replace(text, std::regex{"\\| [0-9]{8} [0-9:.]+ \\|"}, "| T |");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const ProgramRun run = RunTarno(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(withoutTimes(run.err), c.err);
    }

    // The log file's lines, under a name that needs escapes itself.
    const std::string log = folder.File("log\there.log");
    const ProgramRun logged = RunTarno({"split", dir + "a\nb.bam", adapters, out, "--log-file", log});
    EXPECT_EQ(logged.exitCode, 1);
    EXPECT_EQ(logged.err, "");
    EXPECT_EQ(withoutTimes(ReadFile(log)), missing);
}

}  // namespace
