/*
 * Runs tarno end to end and compares its exit code, standard output and standard error exactly.
 * The checks cover help and version text, the framing of command-line errors, the escaping of
 * control characters in echoed words, and log-file behaviour: appending, an unwritable path,
 * write-only access and a full device. They also check that the log and alarms files must differ.
 * Most tests loop over a table of cases, naming the case on failure so that one broken case does
 * not hide the others.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "tests/support/ProgramRun.h"
#include "tests/support/Simulation.h"
#include "tests/support/Unprivileged.h"

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace {

std::string Golden(const std::string& name) { return ReadFile(std::filesystem::path{TARNO_TEST_DATA_DIR} / name); }

// Errors found before the run are quoted whole after "tarno ERROR: ". A message that ends in a
// newline puts the closing quote on a line of its own, so ParserError("x") gives "tarno ERROR:
// '[vkcore] command line parser ERROR: x\n'\n".
std::string FramedError(const std::string& message) { return "tarno ERROR: '" + message + "'\n"; }

std::string ParserError(const std::string& message)
{
    return FramedError("[vkcore] command line parser ERROR: " + message + "\n");
}

// The failure of an undo run whose input "a" or "in.bam" is missing, as a regular expression: the
// runs below fail at once, before any output.
const std::string kMissingA =
    "[[]vkbam[]] BAM reader ERROR: could not open for reading:\n  file: a\n  reason: No such file or directory\n";
// These strings are used with MatchesRegex. "[[]" and "[]]" match literal brackets, and "[.]"
// matches a literal dot.
const std::string kMissingIn =
    "[[]vkbam[]] BAM reader ERROR: could not open for reading:\n  file: in[.]bam\n  "
    "reason: No such file or directory\n";

}  // namespace

TEST(Program, HelpOutput)
{
    struct Case
    {
        std::vector<std::string> arguments;
        const char* golden;
    };
    // Help flags win over an unknown tool name. No arguments print the program help, and a tool
    // with no other arguments prints its own help. "--all-help" and "--show-all-help" give the
    // same page.
    const Case cases[] = {
        {{}, "program_help.txt"},
        {{"--help"}, "program_help.txt"},
        {{"bogus", "-h"}, "program_help.txt"},
        {{"bogus", "--all-help"}, "program_all_help.txt"},
        {{"--show-all-help"}, "program_all_help.txt"},
        {{"split"}, "split_help.txt"},
        {{"split", "--help"}, "split_help.txt"},
        {{"split", "--show-all-help"}, "split_all_help.txt"},
        {{"split", "in.bam", "--all-help"}, "split_all_help.txt"},
        {{"undo"}, "undo_help.txt"},
        {{"undo", "-h"}, "undo_help.txt"},
        {{"undo", "--all-help"}, "undo_all_help.txt"},
    };
    // Each run must exit 0 with nothing on standard error, and its output must equal the golden
    // file byte for byte.
    for (const auto& c : cases) {
        const auto run = RunTarno(c.arguments);
        EXPECT_EQ(run.exitCode, 0) << c.golden;
        EXPECT_EQ(run.out, Golden(c.golden)) << c.golden;
        EXPECT_EQ(run.err, "") << c.golden;
    }
}

TEST(Program, VersionOutput)
{
    struct Case
    {
        std::vector<std::string> arguments;
        const char* firstLine;
    };
    const Case cases[] = {
        {{"--version"}, "tarno 0.1.0\n"},
        {{"-x", "--version", "--help"}, "tarno 0.1.0\n"},
        {{"split", "--version"}, "tarno split 0.1.0\n"},
        {{"undo", "--version", "--log-level", "TRACE"}, "tarno undo 0.1.0\n"},
    };
    // The lines after the first are taken from the plain program run and expected unchanged for
    // every case. If the output is "tarno 0.1.0\nX\n", components is "\nX\n", and each expected
    // output is the case's first line followed by "X\n". The cases also show that --version wins
    // over --help, an unknown "-x" and a log level.
    const std::string programBlock = RunTarno({"--version"}).out;
    const std::string components = programBlock.substr(programBlock.find('\n'));
    for (const auto& c : cases) {
        const auto run = RunTarno(c.arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, c.firstLine + components.substr(1));
        EXPECT_EQ(run.err, "");  // nothing is logged
    }
}

TEST(Program, UnknownTool)
{
    const auto run = RunTarno({"bogus"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    // Unlike the parser errors below, this message is not wrapped in quotes.
    EXPECT_EQ(run.err, "tarno ERROR: [vkcore] command line ERROR: unknown tool 'bogus' requested\n");
    // Tool names are matched exactly.
    EXPECT_EQ(RunTarno({"Split"}).exitCode, 1);
}

TEST(Program, CommandLineErrorsAreFramedOnStandardError)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string err;
    };
    // The cases cover invalid log levels and unknown options, and values missing after an option.
    // Negative numbers are refused for every option, whatever their spelling: separate, attached,
    // after "=", "-0", with an exponent or with a suffix. Text after a number, empty values, and
    // numbers out of range for the option are refused too.
    const Case cases[] = {
        {{"split", "a", "b", "c", "--log-level", "warn"},
         FramedError("[vkcore] logging ERROR: invalid log level 'warn'")},
        {{"undo", "a", "b", "--log-level=VERBOS"}, FramedError("[vkcore] logging ERROR: invalid log level 'VERBOS'")},
        {{"split", "--bogus"}, ParserError("unknown option 'bogus'")},
        {{"split", "a", "b", "c", "-j"}, ParserError("value is missing for option 'j'")},
        // -j takes no negative number in any form, "-0" included.
        {{"undo", "-j", "-5", "a", "b"}, ParserError("negative value -5 is not allowed for option 'j'")},
        {{"undo", "-j-5", "a", "b"}, ParserError("negative value -5 is not allowed for option 'j'")},
        {{"undo", "-j=-5", "a", "b"}, ParserError("negative value -5 is not allowed for option 'j'")},
        {{"split", "-j", "-0"}, ParserError("negative value -0 is not allowed for option 'j'")},
        {{"split", "-j=-0"}, ParserError("negative value -0 is not allowed for option 'j'")},
        {{"split", "-j", "-1e3"}, ParserError("negative value -1e3 is not allowed for option 'j'")},
        {{"split", "-j=-2k"}, ParserError("negative value -2k is not allowed for option 'j'")},
        // Nor is a negative number a file or a text: never a log file named "-5".
        {{"undo", "a", "b", "--log-file", "-5"}, ParserError("negative value -5 is not allowed for option 'log-file'")},
        {{"split", "a", "b", "c", "--alarms", "-5"},
         ParserError("negative value -5 is not allowed for option 'alarms'")},
        {{"undo", "a", "b", "--log-level", "-5"},
         ParserError("negative value -5 is not allowed for option 'log-level'")},
        {{"split", "a", "b", "c", "--algorithm", "-5"},
         ParserError("negative value -5 is not allowed for option 'algorithm'")},
        // A next element of '-' and no digit is another option, not a number.
        {{"split", "a", "b", "c", "--min-rq", "-.5"}, ParserError("value is missing for option 'min-rq'")},
        {{"undo", "a", "b", "--log-file", "-x"}, ParserError("value is missing for option 'log-file'")},
        {{"split", "--chunk-size", "-"}, ParserError("single dash value '-' is not allowed for option 'chunk-size'")},
        {{"split", "--serial=maybe"}, ParserError("value 'maybe' is unexpected after a switch")},
        {{"undo", "--chunk-size=5x"},
         FramedError("[vkcore] string utility ERROR: cannot convert string '5x' to number for option "
                     "--chunk-size: 'x' follows the number")},
        {{"undo", "--chunk-size="},
         FramedError("[vkcore] string utility ERROR: cannot convert empty string to number for option "
                     "--chunk-size.")},
        {{"undo", "--chunk-size=99999999999G"},
         FramedError("[vkcore] string utility ERROR: cannot convert string '99999999999G' to number for option "
                     "--chunk-size, value is out of range.")},
        {{"split", "--min-rq", "1e999"},
         FramedError("[vkcore] string utility ERROR: cannot convert string '1e999' to number for option "
                     "--min-rq, value is out of range.")},
        {{"split", "--num-threads=-3"}, ParserError("negative value -3 is not allowed for option 'num-threads'")},
        {{"split", "--chunk-size", "2147483648", "a", "b", "c"},
         FramedError("[vkcore] string utility ERROR: cannot convert string '2147483648' to number for option "
                     "--chunk-size, value is out of range.")},
        {{"split", "--max-edit-distance", "two"},
         FramedError("[vkcore] string utility ERROR: cannot convert string 'two' to number for option "
                     "--max-edit-distance")},
    };
    for (const auto& c : cases) {
        // In a folder of its own: a value taken for a file name would be created there.
        const TempDir folder;
        const auto run = RunTarnoIn(folder.Path().string(), c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.err;
        EXPECT_EQ(run.out, "") << c.err;
        EXPECT_EQ(run.err, c.err);
        // An empty folder proves that no value was taken as a file name and created, such as a log
        // file named "-5".
        EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << c.err;
    }
}

// A number with anything after it but a multiplier, an exponent or blanks is refused before the
// run: read as its prefix, "--min-rq 0,99" filtered nothing and "-j 0x10" took every processor.
TEST(Program, NumbersWithTextAfterThemAreRefusedBeforeTheRun)
{
    // With real reads and adapters, the final run below succeeds, so the failures in the loop come
    // only from the number values.
    const Veskor::TestSupport::SimulatedReads reads{"--seed 3 --reads 4 --adapters 2"};
    const TempDir folder;
    const std::string out = folder.File("out.bam");
    const std::string number = "[vkcore] string utility ERROR: cannot convert string ";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--min-rq", "0,99"}, "'0,99' to number for option --min-rq: ',99' follows the number"},
        {{"--min-rq", "1ex"}, "'1ex' to number for option --min-rq: 'ex' follows the number"},
        {{"-j", "4.5"}, "'4.5' to number for option -j: '.5' follows the number"},
        {{"-j", "2#"}, "'2#' to number for option -j: '#' follows the number"},
        {{"-j", "0x10"}, "'0x10' to number for option -j: 'x10' follows the number"},
        {{"-j", "2 3"}, "'2 3' to number for option -j: ' 3' follows the number"},
        {{"--chunk-size", "5ex"}, "'5ex' to number for option --chunk-size: 'ex' follows the number"},
        {{"--max-edit-distance=3.0"}, "'3.0' to number for option --max-edit-distance: '.0' follows the number"},
    };
    for (const auto& [words, message] : cases) {
        std::vector<std::string> arguments{"split", "--log-level", "INFO"};
        arguments.insert(arguments.end(), words.begin(), words.end());
        // The inputs and the output come after the options, as split takes them.
        arguments.insert(arguments.end(), {reads.Bam(), reads.AdaptersFasta(), out});
        const auto run = RunTarno(arguments);
        EXPECT_EQ(run.exitCode, 1) << words.back();
        EXPECT_EQ(run.err, FramedError(number + message));
        // out.bam was not created, so the refusal came before the run opened anything.
        EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << words.back();
    }
    // The same values, whole, run.
    const auto run = RunTarno(
        {"split", "--min-rq", " 0.99 ", "-j", "2", "--chunk-size", "1e1", reads.Bam(), reads.AdaptersFasta(), out});
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

// A word of the command line that a message repeats is escaped as a file name is, so that an ESC
// cannot drive the terminal and a newline cannot forge a line of its own.
TEST(Program, CommandLineWordsInErrorsAreEscaped)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string err;
    };
    const std::string unknownTool = "tarno ERROR: [vkcore] command line ERROR: unknown tool ";
    const std::string logLevel = "[vkcore] logging ERROR: invalid log level ";
    const std::string number = "[vkcore] string utility ERROR: cannot convert string ";
    // Each case puts an ESC or a newline into a different place: a tool name, a log level, an
    // option name, a value, or a value after a number. The echoed word shows ESC as \x1b and a
    // newline as \n. "-\x1b" is a short option whose name is the ESC byte.
    const Case cases[] = {
        {{"bo\x1b[2Jgus"}, unknownTool + "'bo\\x1b[2Jgus' requested\n"},
        {{"bo\ngus"}, unknownTool + "'bo\\ngus' requested\n"},
        {{"split", "a", "b", "c", "--log-level", "WARN\x1b[2J"}, FramedError(logLevel + "'WARN\\x1b[2J'")},
        {{"undo", "a", "b", "--log-level=WARN\nINFO"}, FramedError(logLevel + "'WARN\\nINFO'")},
        {{"split", "--bo\x1b[2Jgus"}, ParserError("unknown option 'bo\\x1b[2Jgus'")},
        {{"split", "--bo\ngus=1"}, ParserError("unknown option 'bo\\ngus'")},
        {{"split", "-\x1b"}, ParserError("unknown option '\\x1b'")},
        {{"split", "-j", "\x1b[31m"}, FramedError(number + "'\\x1b[31m' to number for option -j")},
        {{"split", "-j", "a\nb"}, FramedError(number + "'a\\nb' to number for option -j")},
        {{"split", "-j", "e\x1b[2J"}, FramedError(number + "'e\\x1b[2J' to number for option -j")},
        {{"split", "-j", "2\x1b[2J"},
         FramedError(number + "'2\\x1b[2J' to number for option -j: '\\x1b[2J' follows the number")},
        {{"undo", "-j", "-5\x1b[2J"}, ParserError("negative value -5\\x1b[2J is not allowed for option 'j'")},
        {{"split", "--serial=on\noff"}, ParserError("value 'on\\noff' is unexpected after a switch")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const auto run = RunTarno(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
        // The escaped form must be the only form, so no raw ESC byte may reach standard error at
        // all.
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
    }
}

// A run's failure, in its arguments or in the run, is one FATAL line of one shape.
TEST(Program, EveryFailureOfARunIsOneFatalLineOfOneShape)
{
    // 2147483647 is accepted as a chunk size, while 2147483648 is refused as out of range above.
    // The arguments therefore pass the parser, and the missing third input is reported as a FATAL
    // line instead of a framed error.
    const auto arguments = RunTarno({"split", "--chunk-size", "2147483647", "a", "b"});
    EXPECT_EQ(arguments.exitCode, 1);
    // "[^|]+" accepts any text without a bar in the field between the first two bars.
    EXPECT_THAT(arguments.err, MatchesRegex("\\| [^|]+ \\| FATAL \\| ERROR: Need exactly 3 input arguments\n"));
    const auto run = RunTarno({"undo", "a", "b"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.err, MatchesRegex("\\| [^|]+ \\| FATAL \\| ERROR: " + kMissingA));
}

TEST(Program, LogFile)
{
    const TempDir folder;
    const auto& directory = folder.Path();
    const auto log = directory / "run.log";
    // With a log file the FATAL line goes only to the log, so standard error stays empty.
    const auto run = RunTarno({"undo", "in.bam", "out.bam", "--log-file", log.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_THAT(ReadFile(log), MatchesRegex("\\| [^|]+ \\| FATAL \\| ERROR: " + kMissingIn));

    // The FATAL line, which the log cannot hold, comes on standard error.
    const auto unwritable = RunTarno({"undo", "in.bam", "out.bam", "--logFile", "/nonexistent-dir/x.log"});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_THAT(unwritable.err,
                MatchesRegex("tarno WARNING: could not open log file '/nonexistent-dir/x.log' \\(No such "
                             "file or directory\\), log lines are dropped; FATAL lines go to standard error\n"
                             "\\| [^|]+ \\| FATAL \\| ERROR: " +
                             kMissingIn));
}

// A log file is appended to, and its first line starts on a line of its own whatever the file
// held.
TEST(Program, ALogFileKeepsWhatItHeldAndStartsOnALineOfItsOwn)
{
    const TempDir folder;
    // An empty string stands for a log that does not exist before the run.
    for (const std::string held : {"", "notes", "notes\n", "two\nlines", "\n"}) {
        SCOPED_TRACE(held);
        const auto log = folder.Path() / "notes.txt";
        // Removes the previous case's log so that each case starts from only what it holds.
        std::filesystem::remove(log);
        if (!held.empty()) std::ofstream{log} << held;
        const auto run = RunTarno({"undo", "in.bam", "out.bam", "--log-file", log.string()});
        EXPECT_EQ(run.exitCode, 1);
        const std::string text = ReadFile(log);
        // The newline the program adds is expected only where the held text lacks one. "notes" is
        // kept as "notes\n" and "two\nlines" as "two\nlines\n", while "" and "\n" stay unchanged.
        const std::string kept = held.empty() || held.ends_with('\n') ? held : held + "\n";
        ASSERT_TRUE(text.starts_with(kept)) << text;
        EXPECT_THAT(text.substr(kept.size()), MatchesRegex("\\| [^|]+ \\| FATAL \\| ERROR: " + kMissingIn));
    }
}

// A log drop box: a file the run may write but not read. Its last byte is unknown, so the first
// line starts on a line of its own. Root reads every file: the run is the unprivileged user's then.
TEST(Program, ALogFileThatCanBeWrittenButNotReadStartsOnALineOfItsOwn)
{
    namespace fs = std::filesystem;
    const TempDir folder;
    const Veskor::TestSupport::UnprivilegedCopies copies{{Veskor::TestSupport::BinPath("tarno")}};
    const std::string tarno = copies.Of(Veskor::TestSupport::BinPath("tarno"));
    const auto log = folder.Path() / "drop.log";
    std::ofstream{log} << "notes";
    std::string command =
        "cd '" + folder.Path().string() + "' && '" + tarno + "' undo in.bam out.bam --log-file '" + log.string() + "'";
    // As root, the folder is opened for the other user to enter, and the test skips if that user
    // still cannot reach tarno or the folder. The log is then handed to user and group 65534, and
    // the command runs as the unprivileged user.
    if (::geteuid() == 0) {
        fs::permissions(folder.Path(), fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
        const std::string unreachable =
            Veskor::TestSupport::WhyUnprivilegedUserCannotReach({tarno, folder.Path().string()});
        if (!unreachable.empty()) GTEST_SKIP() << unreachable;
        ASSERT_EQ(::chown(log.c_str(), 65534, 65534), 0);
        command = Veskor::TestSupport::AsUnprivilegedUser(command);
    }
    // Leaves the owner only write access for the run, and gives read access back right after it so
    // ReadFile can check the log.
    fs::permissions(log, fs::perms::owner_write, fs::perm_options::replace);
    const auto run = Veskor::TestSupport::RunShell(command);
    fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "");
    // The run cannot read the last byte, so it adds a newline even though "notes" has none.
    EXPECT_THAT(ReadFile(log), MatchesRegex("notes\n\\| [^|]+ \\| FATAL \\| ERROR: " + kMissingIn));
}

TEST(Program, LogLevelWordsAreAcceptedInEverySpelling)
{
    // Accepted words reach the runner, whose FATAL line passes every level; a refused word would
    // end in the framed parser error instead. The filtering itself is
    // ProgramEntry.LogLevelChoosesWhichLinesAreWritten.
    for (const std::string level : {"TRACE", "WARNING", "FATAL"}) {
        // Inputs "a" and "b" do not exist, so any accepted level reaches the runner's FATAL line.
        const auto run = RunTarno({"undo", "a", "b", "--log-level", level});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_THAT(run.err,
                    HasSubstr("| FATAL | ERROR: [vkbam] BAM reader ERROR: could not open for reading:\n  file: a\n"))
            << level;
    }
}

// The log and the alarms file may not be one file: each would destroy the other.
TEST(Program, LogFileAndAlarmsFileMustDiffer)
{
    namespace fs = std::filesystem;
    const TempDir folder;
    const auto& directory = folder.Path();
    const auto existing = directory / "existing.log";
    {
        std::ofstream{existing} << "keep";
    }
    // The same file under other names: a symbolic link and a hard link.
    fs::create_symlink(existing, directory / "link.log");
    fs::create_hard_link(existing, directory / "hard.log");
    struct Case
    {
        std::string log;
        std::string alarms;
    };
    // The cases are the identical name, the name spelled through ".", the symbolic link and the
    // hard link.
    const Case cases[] = {
        {(directory / "new.log").string(), (directory / "new.log").string()},
        {(directory / "new.log").string(), (directory / "." / "new.log").string()},
        {existing.string(), (directory / "link.log").string()},
        {existing.string(), (directory / "hard.log").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log + " " + c.alarms);
        const auto run = RunTarno({"undo", "a", "b", "--log-file", c.log, "--alarms", c.alarms});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(
            run.err,
            FramedError("[vkcore] command line ERROR: --log-file and --alarms name the same file:\n  file: " + c.log));
        // The refusal comes before either file is opened: new.log is never created, and the
        // existing file keeps its text.
        EXPECT_FALSE(fs::exists(directory / "new.log"));
        EXPECT_EQ(ReadFile(existing), "keep");
    }
    // Different files are fine.
    const auto run = RunTarno({"undo", "a", "b", "--log-file", (directory / "run.log").string(), "--alarms",
                               (directory / "alarms.json").string()});
    // With distinct files the run reaches its failure. The log holds the FATAL line and standard
    // error stays empty.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_THAT(ReadFile(directory / "run.log"),
                HasSubstr("| FATAL | ERROR: [vkbam] BAM reader ERROR: could not open for reading"));
    // The run's failure is reported by the program entry, which writes the alarm.
    const std::string alarms = ReadFile(directory / "alarms.json");
    EXPECT_THAT(
        alarms,
        HasSubstr("\"message\": \"[vkbam] BAM reader ERROR: could not open for reading:\\n  file: a\\n  reason: "
                  "No such file or directory\""));
    EXPECT_THAT(alarms, HasSubstr("\"name\": \"tarno undo\""));
    EXPECT_THAT(alarms, HasSubstr("\"exception\": \"std::exception\""));
}

TEST(Program, ALogFileThatCannotBeWrittenIsReportedOnce)
{
    // A full-disk device of the test's own: only root may make one.
    const TempDir folder;
    const std::string full = folder.File("full");
    // Making the device fails without privilege, and the test is then skipped.
    if (::mknod(full.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0)
        GTEST_SKIP() << "no full-disk device can be made here: " << std::strerror(errno);
    // At TRACE, lines are written before the failure, so the full device is hit early. The
    // whole-string regex allows the logging error only once, followed by the FATAL line on
    // standard error.
    const auto run = RunTarno({"undo", "a", "b", "--log-level", "TRACE", "--log-file", full});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.err,
                MatchesRegex("\\[vkcore\\] logging ERROR: could not write the log, this and later log lines are lost; "
                             "FATAL lines go to standard error:\n  file: " +
                             full +
                             "\n  reason: No space left on device\n"
                             "\\| [^|]+ \\| FATAL \\| ERROR: " +
                             kMissingA));
}
