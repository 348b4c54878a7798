/*
 * Tests how RunProgram runs a tool: it parses the words, opens the log file, checks the log and
 * alarms names against the tool's listed run files, calls the runner, and turns any exception into
 * exit code 1 with a FATAL log line, an alarms JSON file or a quoted standard-error message.
 * TestProgram builds a one-tool program around each test's runner. Throw raises one of three
 * exception kinds. RunCaptured brackets every run with standard-error capture and returns the exit
 * code with that text. Each case makes its own TempDir, so the log and alarms files read after a
 * run hold that run's output and, where a test runs twice in one folder, the earlier run's.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/cli/OptionValueConversion.h"
#include "core/cli/ProgramEntry.h"
#include "core/cli/Results.h"
#include "core/logging/Logger.h"
#include "core/runfiles/TemporaryFiles.h"
#include "core/utility/Alarm.h"
#include "tests/support/Process.h"
#include "tests/support/ProgramRun.h"

using namespace Veskor;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// A program with one tool, "boom", whose runner (and list of its run's files) is the test's;
// its log lines show level and context only, so they can be compared whole.
CLI_v2::MultiToolInterface TestProgram(CLI_v2::ToolRunner runner, CLI_v2::ToolFiles files = {})
{
    CLI_v2::Interface interface {
        "tester boom", "fails on purpose", "1.0"
    };
    // WARN is the level a run gets with no level words: the runner test reads "WARN" back, and the
    // default level case writes only WARN, ERROR and FATAL lines. With level and context as the
    // only fields and " " between them, a line reads e.g. "WARN operator() line".
    interface.LogConfig(
        Logging::LoggerConfig{Logging::LogLevel::WARN, "", " ", Logging::LOG_FIELD_LEVEL | Logging::LOG_FIELD_CONTEXT});
    // The runner test passes "a" and "b" here and gets both back as positional arguments.
    interface.AddPositionalArguments({R"({"name": "in", "description": "input"})"});
    const auto& help = interface.HelpOption();
    // The program reuses the tool interface's help, version and show-all-help options.
    CLI_v2::MultiToolInterface program{
        "tester", "test program", "1.0", help, interface.VersionOption(), interface.ShowAllHelpOption()};
    program.AddTools(
        {CLI_v2::Tool{"boom", interface, std::move(runner), CLI_v2::ToolVisibility::VISIBLE, std::move(files)}});
    return program;
}

// Picks which of three kinds Throw raises: a std::exception, an AlarmException, or a value of no
// exception class.
enum class Thrown
{
    Standard,
    Alarm,
    Other,
};

// Each enumerator throws in its switch case, so the trailing throw runs only for a value outside
// the enum and keeps the function from returning.
[[noreturn]] void Throw(Thrown thrown)
{
    switch (thrown) {
        case Thrown::Standard: throw std::runtime_error{"disk on fire"};
        case Thrown::Alarm:
            // "StitchTag" becomes the context of main's FATAL line and CommandLineArgsError the
            // alarm's name, as the first test's second case expects.
            throw Utility::AlarmException{"Stitch.cpp", "StitchTag", 42, Utility::AlarmErrorKind::CommandLineArgsError,
                                          "bad tag",    "FATAL",     "", ""};
        case Thrown::Other: throw 42;
    }
    throw 0;
}

struct Outcome
{
    int exitCode;
    std::string err;
};

// Capture starts before RunProgram and is read after it, so err holds only what that one run wrote
// to standard error.
Outcome RunCaptured(const CLI_v2::MultiToolInterface& program, const std::vector<std::string>& words)
{
    CaptureStderr();
    const int exitCode = CLI_v2::RunProgram(program, words);
    return {exitCode, GetCapturedStderr()};
}

}  // namespace

TEST(FailureMatrix, EveryExceptionEndsTheRunWithExitCode1)
{
    // passthrough adds --allow-exceptions-passthrough; the three alarm fields are compared only
    // when alarmName is not empty.
    struct Case
    {
        Thrown thrown;
        bool passthrough;
        std::string logLine;    // the FATAL line main writes, empty when none
        std::string err;        // standard error
        std::string alarmName;  // empty: no alarms file
        std::string alarmMessage;
        std::string alarmException;
    };
    // When main reports, it logs FATAL with context "Run", or the alarm's own context, and writes
    // one alarm named after the tool or the alarm kind. With passthrough, main logs nothing and
    // writes no alarm, and the message goes quoted to standard error.
    const Case cases[] = {
        {Thrown::Standard, false, "FATAL Run ERROR: disk on fire\n", "", "tester boom", "disk on fire",
         "std::exception"},
        {Thrown::Alarm, false, "FATAL StitchTag ERROR: bad tag\n", "", "CommandLineArgsError", "bad tag", ""},
        {Thrown::Other, false, "FATAL Run ERROR: caught unknown exception type\n", "", "tester boom", "",
         "unknown exception"},
        {Thrown::Standard, true, "", "tester ERROR: 'disk on fire'\n", "", "", ""},
        {Thrown::Alarm, true, "", "tester ERROR: 'bad tag'\n", "", "", ""},
        {Thrown::Other, true, "", "tester ERROR: 'caught unknown exception type'\n", "", "", ""},
    };
    for (const auto& c : cases) {
        // The three reported cases differ in logLine and the three passed-through ones in err, so
        // the sum names each case.
        SCOPED_TRACE(c.logLine + c.err);
        const TempDir folder;
        const auto& directory = folder.Path();
        const auto log = directory / "log";
        const auto alarms = directory / "alarms.json";
        // The runner captures c by reference and logs one WARN line before throwing; its int
        // return type is never reached.
        const auto program = TestProgram([&](const CLI_v2::Results&) -> int {
            VK_LOG(Logging::LogLevel::WARN) << "before the fall";
            Throw(c.thrown);
        });
        std::vector<std::string> words{"tester", "boom", "in", "--log-file", log.string(), "--alarms", alarms.string()};
        if (c.passthrough) words.push_back("--allow-exceptions-passthrough");

        const auto outcome = RunCaptured(program, words);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.err, c.err);
        // Lines queued before the failure are written in both modes.
        EXPECT_EQ(ReadFile(log), "WARN operator() before the fall\n" + c.logLine);
        // In both modes the run leaves the default logger as the current one.
        EXPECT_EQ(&Logging::Logger::CurrentInstance(), &Logging::Logger::DefaultInstance());

        // An empty alarmName marks the passthrough cases, where no alarms file is made.
        if (c.alarmName.empty()) {
            EXPECT_FALSE(std::filesystem::exists(alarms));
            continue;
        }
        const auto json = nlohmann::json::parse(ReadFile(alarms));
        ASSERT_TRUE(json.is_array());
        ASSERT_EQ(json.size(), 1u);
        const auto& alarm = json[0];
        // Exactly six keys; the id is 36 characters, the length of a UUID in hyphenated text form.
        EXPECT_EQ(alarm.size(), 6u);
        EXPECT_EQ(alarm["name"], c.alarmName);
        EXPECT_EQ(alarm["message"], c.alarmMessage);
        EXPECT_EQ(alarm["exception"], c.alarmException);
        EXPECT_EQ(alarm["severity"], "FATAL");
        EXPECT_EQ(alarm["owner"], "tester boom");
        EXPECT_EQ(alarm["id"].get<std::string>().size(), 36u);
    }
}

TEST(FailureMatrix, NoAlarmsFileUnlessNamedOrWritable)
{
    const TempDir folder;
    const auto& directory = folder.Path();
    const auto log = directory / "log";
    const auto program = TestProgram([](const CLI_v2::Results&) -> int { Throw(Thrown::Standard); });

    // With no --alarms, the folder holds only the log afterwards: the count is 1.
    EXPECT_EQ(RunCaptured(program, {"tester", "boom", "in", "--log-file", log.string()}).exitCode, 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator{directory}, {}), 1);

    // The alarms folder does not exist: the run still ends with 1, and the failed write adds its
    // own FATAL line after main's.
    const auto outcome = RunCaptured(
        program, {"tester", "boom", "in", "--log-file", log.string(), "--alarms", "/nonexistent-dir/a.json"});
    EXPECT_EQ(outcome.exitCode, 1);
    // The second run's lines after the first's.
    EXPECT_EQ(ReadFile(log),
              "FATAL Run ERROR: disk on fire\n"
              "FATAL Run ERROR: disk on fire\n"
              "FATAL operator() Could not rewrite alarms JSON to /nonexistent-dir/a.json: No such file "
              "or directory\n");
}

// Two failures in the same folder leave a file with one alarm, not two, and with a new id.
TEST(FailureMatrix, ASecondFailureReplacesTheAlarmsFile)
{
    const TempDir folder;
    const auto& directory = folder.Path();
    const auto alarms = directory / "alarms.json";
    const auto program = TestProgram([](const CLI_v2::Results&) -> int { Throw(Thrown::Alarm); });
    const std::vector<std::string> words{"tester",   "boom",         "in", "--log-file", (directory / "log").string(),
                                         "--alarms", alarms.string()};
    // The first run's exit code is not checked; only the alarms file it leaves matters here.
    RunCaptured(program, words);
    const auto first = nlohmann::json::parse(ReadFile(alarms));
    RunCaptured(program, words);
    const auto second = nlohmann::json::parse(ReadFile(alarms));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first[0]["id"], second[0]["id"]);
}

// The runner's own return value, 3, becomes the exit code unchanged.
TEST(ProgramEntry, RunnerSeesTheParsedResultsAndItsExitCodeIsKept)
{
    std::string level;
    std::vector<std::string> positional;
    const auto program = TestProgram([&](const CLI_v2::Results& results) {
        // The level option is looked up as "log-level" even when the words spell it "--logLevel",
        // as the second run does.
        level = CLI_v2::OptionValueToString(*results.Find("log-level"));
        positional = results.PositionalArguments();
        return 3;
    });
    const TempDir folder;
    const auto log = folder.File("log");
    EXPECT_EQ(RunCaptured(program, {"tester", "boom", "a", "b", "--log-file", log}).exitCode, 3);
    EXPECT_EQ(level, "WARN");
    EXPECT_EQ(positional, (std::vector<std::string>{"a", "b"}));

    EXPECT_EQ(RunCaptured(program, {"tester", "boom", "a", "--logLevel", "DEBUG", "--log-file", log}).exitCode, 3);
    EXPECT_EQ(level, "DEBUG");
}

// The tool's own list of its run's files keeps the log and the alarms file off them; a list that
// cannot be made leaves the failure to the runner.
TEST(ProgramEntry, TheLogAndAlarmsFilesAreCheckedAgainstTheFilesTheToolLists)
{
    // The tool's file list names the positional arguments as inputs and derived.out as output, so
    // each case collides with one of them.
    const TempDir folder;
    const auto input = folder.File("input.txt");
    TestSupport::WriteFile(input, "keep\n");
    bool ran = false;
    const auto runner = [&](const CLI_v2::Results&) {
        ran = true;
        return 3;
    };
    const auto program = TestProgram(runner, [&](const CLI_v2::Results& results) {
        Utility::RunFiles files;
        files.inputs = results.PositionalArguments();
        files.outputs = {folder.File("derived.out")};
        return files;
    });
    const std::string prefix = "tester ERROR: '[vkcore] command line ERROR: ";
    struct Case
    {
        std::vector<std::string> words;
        std::string err;
    };
    // The first case names the input as "./input.txt", and the error shows both spellings. The
    // second names the listed output as the alarms file.
    const Case cases[] = {
        {{"tester", "boom", input, "--log-file", folder.File("./input.txt")},
         prefix + "--log-file names a file the run reads or writes; it is not overwritten:\n  file: " +
             folder.File("./input.txt") + "\n  run file: " + input + "'\n"},
        {{"tester", "boom", input, "--alarms", folder.File("derived.out")},
         prefix + "--alarms names a file the run reads or writes; it is not overwritten:\n  file: " +
             folder.File("derived.out") + "\n  run file: " + folder.File("derived.out") + "'\n"},
    };
    // A refused run never reaches the runner and ends with 1 after the message.
    for (const Case& c : cases) {
        ran = false;
        const auto outcome = RunCaptured(program, c.words);
        EXPECT_FALSE(ran);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.err, c.err);
    }
    // Neither the input nor the output was touched by the refused runs.
    EXPECT_EQ(ReadFile(input), "keep\n");
    EXPECT_FALSE(std::filesystem::exists(folder.File("derived.out")));

    // A file list that throws skips the check: the runner runs and its 3 is the exit code.
    const auto unlisted = TestProgram(
        runner, [](const CLI_v2::Results&) -> Utility::RunFiles { throw std::runtime_error{"input is missing"}; });
    ran = false;
    EXPECT_EQ(RunCaptured(unlisted, {"tester", "boom", input, "--log-file", folder.File("log")}).exitCode, 3);
    EXPECT_TRUE(ran);
}

// The runner returns 0, so the named alarms file is never created and standard error stays empty.
TEST(ProgramEntry, ARunnerThatSucceedsLeavesNoAlarm)
{
    const TempDir folder;
    const auto& directory = folder.Path();
    const auto program = TestProgram([](const CLI_v2::Results&) { return 0; });
    const auto outcome = RunCaptured(program, {"tester", "boom", "a", "--alarms", (directory / "a.json").string()});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_FALSE(std::filesystem::exists(directory / "a.json"));
}

// Each level lets through its own lines and those above it, and nothing below.
TEST(ProgramEntry, LogLevelChoosesWhichLinesAreWritten)
{
    using Logging::LogLevel;
    // One line at each of the six levels, lowest first, so each case's expected text is a suffix
    // of the TRACE case's.
    const auto program = TestProgram([](const CLI_v2::Results&) {
        for (const auto level :
             {LogLevel::TRACE, LogLevel::DEBUG, LogLevel::INFO, LogLevel::WARN, LogLevel::ERROR, LogLevel::FATAL}) {
            VK_LOG(level) << "line";
        }
        return 0;
    });
    struct Case
    {
        std::vector<std::string> levelWords;  // empty: the tool's default
        std::string lines;
    };
    // "WARNING" is taken as WARN, and "--logLevel" as another spelling of the option.
    const Case cases[] = {
        {{}, "WARN operator() line\nERROR operator() line\nFATAL operator() line\n"},
        {{"--log-level", "TRACE"},
         "TRACE operator() line\nDEBUG operator() line\nINFO operator() line\nWARN operator() line\n"
         "ERROR operator() line\nFATAL operator() line\n"},
        {{"--log-level", "INFO"},
         "INFO operator() line\nWARN operator() line\nERROR operator() line\n"
         "FATAL operator() line\n"},
        {{"--log-level", "WARNING"}, "WARN operator() line\nERROR operator() line\nFATAL operator() line\n"},
        {{"--logLevel", "ERROR"}, "ERROR operator() line\nFATAL operator() line\n"},
        {{"--log-level", "FATAL"}, "FATAL operator() line\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levelWords.empty() ? "default" : c.levelWords.back());
        const TempDir folder;
        const auto log = folder.File("log");
        std::vector<std::string> words{"tester", "boom", "in", "--log-file", log};
        // The level words follow the log file words.
        words.insert(words.end(), c.levelWords.begin(), c.levelWords.end());
        EXPECT_EQ(RunCaptured(program, words).exitCode, 0);
        EXPECT_EQ(ReadFile(log), c.lines);
    }
}

// The run opens its log file itself and appends to it: a user's file keeps what it held, also
// when the run fails at once. A link at the log's name and a pipe nobody reads are refused before
// the run (a pipe's open would wait for a reader for ever); a file that cannot be opened costs one
// warning, not the run.
TEST(ProgramEntry, TheLogFileIsAppendedToNeverReachedThroughALinkAndNeverWaitedFor)
{
    bool ran = false;
    // The runner returns 1 rather than throwing, so nothing goes to standard error and main adds
    // no FATAL line.
    const auto program = TestProgram([&](const CLI_v2::Results&) {
        ran = true;
        VK_LOG(Logging::LogLevel::WARN) << "this run";
        return 1;
    });
    const TempDir folder;
    const auto notes = folder.File("notes.txt");
    TestSupport::WriteFile(notes, "my notes\n");
    // notes.txt already holds a line; the run's line comes after it.
    const auto outcome = RunCaptured(program, {"tester", "boom", "in", "--log-file", notes});
    EXPECT_TRUE(ran);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(ReadFile(notes), "my notes\nWARN operator() this run\n");

    const auto link = folder.File("link.log");
    // A link to notes.txt, so a run through it would append to the user's file if it were
    // followed.
    std::filesystem::create_symlink(notes, link);
    const auto pipe = folder.File("pipe.log");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const auto socket = folder.File("socket.log");
    TestSupport::MakeSocket(socket);
    const auto toSocket = folder.File("to-socket.log");
    // A link to the socket is reported as a link, before the kind of its target.
    std::filesystem::create_symlink(socket, toSocket);
    const std::string prefix = "tester ERROR: '[vkcore] log file ERROR: ";
    std::vector<std::pair<std::string, std::string>> refused = {
        {link, prefix + "the log file name is a symbolic link to a regular file, which is not followed:\n  file: " +
                   link + "'\n"},
        {pipe, prefix + "the log file is a named pipe (FIFO) that no program reads:\n  file: " + pipe +
                   "\n  reason: No such device or address'\n"},
        {socket, prefix + "the log file is a socket, which cannot be written:\n  file: " + socket +
                     "\n  reason: No such device or address'\n"},
        {toSocket, prefix + "the log file name is a symbolic link to a socket, which is not followed:\n  file: " +
                       toSocket + "'\n"},
    };
    // A device number no driver serves, where this user may make one.
    const auto device = folder.File("device.log");
    // mknod commonly needs privilege, so the device case is added only where it succeeds.
    if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(240, 0)) == 0) {
        refused.push_back({device, prefix + "the log file is a character device, which cannot be written:\n  file: " +
                                       device + "\n  reason: No such device or address'\n"});
    }
    // Every refused name stops the run before the runner, with exit code 1 and the message naming
    // the kind of file.
    for (const auto& [log, err] : refused) {
        ran = false;
        const auto run = RunCaptured(program, {"tester", "boom", "in", "--log-file", log});
        EXPECT_FALSE(ran);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, err);
    }
    // None of the refused runs wrote through the link to notes.txt.
    EXPECT_EQ(ReadFile(notes), "my notes\nWARN operator() this run\n");

    // A pipe that a program reads gets the lines.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    // With the read end opened first, non-blocking so this call does not wait, the run finds a
    // reader on the pipe.
    ASSERT_GE(reader, 0);
    EXPECT_EQ(RunCaptured(program, {"tester", "boom", "in", "--log-file", pipe}).exitCode, 1);
    std::string got(256, '\0');
    // The read does not block; 256 bytes hold the one line the runner logs.
    const ssize_t length = ::read(reader, got.data(), got.size());
    ::close(reader);
    ASSERT_GT(length, 0);
    got.resize(static_cast<std::size_t>(length));
    EXPECT_EQ(got, "WARN operator() this run\n");

    ran = false;
    // A log file whose folder is missing costs a warning; the runner still runs, and its 1 is the
    // exit code.
    const auto unopenable = RunCaptured(program, {"tester", "boom", "in", "--log-file", "/nonexistent-dir/x.log"});
    EXPECT_TRUE(ran);
    EXPECT_EQ(unopenable.exitCode, 1);
    EXPECT_EQ(unopenable.err,
              "tester WARNING: could not open log file '/nonexistent-dir/x.log' (No such file or "
              "directory), log lines are dropped; FATAL lines go to standard error\n");
    // The run does not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists("/nonexistent-dir/x.log"));
}

// A run that fails leaving files it could not remove names each one, with the older output it
// holds where it holds one, whether main reports the failure or lets it pass through. Run in a
// child: what the run leaves is noted for the rest of its process.
TEST(FailureMatrix, EveryFailureNamesTheFilesTheRunLeaves)
{
    // Both ways of ending a failure are checked, each in a fresh child.
    for (const bool passthrough : {false, true}) {
        SCOPED_TRACE(passthrough ? "passed through" : "reported by main");
        const TempDir folder;
        const std::string log = folder.File("log");
        const std::string err = folder.File("err");
        const int status = TestSupport::RunInChild([&] {
            const auto program = TestProgram([](const CLI_v2::Results&) -> int {
                // The remover sets EROFS and reports failure, so left.tmp-1-0 stays and its reason
                // reads "Read-only file system".
                Utility::ForgetRunFile("left.tmp-1-0", [] {
                    errno = EROFS;
                    return false;
                });
                Throw(Thrown::Standard);
            });
            std::vector<std::string> words{"tester", "boom", "in", "--log-file", log};
            if (passthrough) words.push_back("--allow-exceptions-passthrough");
            const Outcome outcome = RunCaptured(program, words);
            // The child writes standard error to a file, since the parent cannot see the child's
            // memory; its return value becomes the child's exit status.
            TestSupport::WriteFile(err, outcome.err);
            return outcome.exitCode;
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        // The failure's message is followed by one indented line for each file left, here one.
        const std::string line = "disk on fire\n  not removed (Read-only file system): left.tmp-1-0";
        // With passthrough the line goes quoted to standard error and the log stays empty; when
        // main reports it, the reverse.
        EXPECT_EQ(ReadFile(err), passthrough ? "tester ERROR: '" + line + "'\n" : "");
        EXPECT_EQ(ReadFile(log), passthrough ? "" : "FATAL Run ERROR: " + line + "\n");
    }
}
