/*
 * Tests the logging core by reading back what it writes: level names and parsing, configuration
 * defaults, timestamp text, the layout a field mask gives, and filtering that formats nothing.
 * Each test gives a Logger a stream and a LoggerConfig of level, header, delimiter and field mask.
 * It writes through LogEntry objects or the VK_LOG macros and inspects the text only after the
 * logger's scope has ended. Further tests cover many writing threads, the process-wide current
 * instance, and logs that cannot be opened or written, whose FATAL lines are expected on standard
 * error.
 */
#include "core/logging/Logger.h"

#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/logging/LogFile.h"
#include "core/logging/LogTimestamp.h"
#include "tests/core/parallel/Watchdog.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchDev.h"
#include "tests/support/TempDir.h"

using namespace Veskor::Logging;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using Veskor::TestSupport::Lines;

namespace {

// Level WARN, header "| ", delimiter " | " and only the timestamp and level fields, so a line
// reads "| <timestamp> | LEVEL | message".
const LoggerConfig ToolConfig{LogLevel::WARN, "| ", " | ", LOG_FIELD_TIMESTAMP | LOG_FIELD_LEVEL};

// Counts how often it is formatted, to prove filtered lines format nothing.
struct Probe
{
    // Mutable so that operator<<, which gets a const reference, can count.
    mutable int formatted = 0;
};
std::ostream& operator<<(std::ostream& out, const Probe& probe)
{
    ++probe.formatted;
    return out << "probe";
}

// The current thread's id in lowercase hex without a prefix, as the logger's thread field is
// expected to show it after "0x".
std::string HexThreadId()
{
    std::ostringstream out;
    out << std::hex << std::this_thread::get_id();
    return out.str();
}

}  // namespace

TEST(LogLevel, NamesAndParsing)
{
    const std::vector<std::string> names{"TRACE", "DEBUG", "VERBOSE",  "INFO", "NOTICE",
                                         "WARN",  "ERROR", "CRITICAL", "FATAL"};
    // Levels 0 to 8 map to these names in order, both ways; 9 and -1 fall outside and are named
    // OTHER.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(LogLevelName(static_cast<LogLevel>(i)), names[i]);
        EXPECT_EQ(LogLevelFromName(names[i]), static_cast<LogLevel>(i));
    }
    EXPECT_STREQ(LogLevelName(static_cast<LogLevel>(9)), "OTHER");
    EXPECT_STREQ(LogLevelName(static_cast<LogLevel>(-1)), "OTHER");
    // Parsing accepts WARNING as an alias but is exact and case-sensitive otherwise.
    EXPECT_EQ(LogLevelFromName("WARNING"), LogLevel::WARN);
    EXPECT_EQ(LogLevelFromName("warn"), std::nullopt);
    EXPECT_EQ(LogLevelFromName("VERBOS"), std::nullopt);
}

TEST(LoggerConfig, DefaultsFromALevel)
{
    const LoggerConfig config{LogLevel::DEBUG};
    EXPECT_EQ(config.level, LogLevel::DEBUG);
    EXPECT_EQ(config.header, ">|> ");
    EXPECT_EQ(config.delimiter, " -|- ");
    // The default mask, 15, yields the four fields that AllFieldsCarryContextAndThreadId expects:
    // timestamp, level, context and thread id.
    EXPECT_EQ(config.fields, 15u);
}

TEST(LogTimestamp, UtcWithThreeDigitMilliseconds)
{
    using namespace std::chrono;
    const auto day = sys_days{year{2024} / January / 2};
    struct Case
    {
        system_clock::time_point when;
        std::string text;
    };
    // Times are UTC and the fraction is cut, not rounded: 23:59:59.999999 prints .999 and stays on
    // the same day, and 120 ms keeps its trailing zero.
    const std::vector<Case> cases{
        {day + hours{3} + minutes{4} + seconds{5} + milliseconds{6}, "20240102 03:04:05.006"},
        {day, "20240102 00:00:00.000"},
        {day + hours{23} + minutes{59} + seconds{59} + milliseconds{999} + microseconds{999}, "20240102 23:59:59.999"},
        {day + milliseconds{120}, "20240102 00:00:00.120"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        WriteLogTimestamp(out, c.when);
        EXPECT_EQ(out.str(), c.text);
    }
}

TEST(Logger, WritesOnlyLinesAtOrAboveItsLevel)
{
    std::ostringstream out;
    {
        // Only the level field and a space delimiter, so each line is "LEVEL message"; INFO and
        // TRACE rank below WARN and are dropped.
        Logger logger{out, LoggerConfig{LogLevel::WARN, "", " ", LOG_FIELD_LEVEL}};
        LogEntry{"f", LogLevel::INFO, logger} << "info";
        LogEntry{"f", LogLevel::WARN, logger} << "warn";
        LogEntry{"f", LogLevel::FATAL, logger} << "fatal";
        LogEntry{"f", LogLevel::TRACE, logger} << "trace";
    }
    EXPECT_THAT(Lines(out.str()), ElementsAre("WARN warn", "FATAL fatal"));
}

TEST(Logger, ToolLineFormat)
{
    std::ostringstream out;
    {
        Logger logger{out, ToolConfig};
        // The text "ERROR: " belongs to the message, so the line shows ERROR twice, once as the
        // level field.
        LogEntry{"RunnerSubroutine", LogLevel::ERROR, logger} << "ERROR: " << 42 << " reads";
    }
    EXPECT_THAT(
        Lines(out.str()),
        ElementsAre(MatchesRegex(R"(\| [0-9]{8} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} \| ERROR \| ERROR: 42 reads)")));
}

TEST(Logger, AllFieldsCarryContextAndThreadId)
{
    std::ostringstream out;
    {
        Logger logger{out, LoggerConfig{LogLevel::INFO}};
        LogEntry{"Run", LogLevel::INFO, logger} << "hello";
    }
    const std::string prefix = ">|> ";
    const auto lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 1u);
    // Header, timestamp, level, context, thread id with "0x" before and "||" after it, and
    // message, joined by the delimiter " -|- ".
    EXPECT_THAT(
        lines[0],
        MatchesRegex(R"(>\|> [0-9]{8} [0-9:]{8}\.[0-9]{3} -\|- INFO -\|- Run -\|- 0x[0-9a-f]+\|\| -\|- hello)"));
    EXPECT_NE(lines[0].find(" -|- 0x" + HexThreadId() + "|| -|- "), std::string::npos);
}

TEST(Logger, FieldMaskZeroGivesHeaderAndMessage)
{
    std::ostringstream out;
    {
        Logger logger{out, LoggerConfig{LogLevel::TRACE, "# ", " | ", 0}};
        LogEntry{"f", LogLevel::TRACE, logger} << "only " << 7;
        // std::endl goes into the message itself, so the logger's own line end follows it and
        // leaves an empty line.
        LogEntry{"f", LogLevel::INFO, logger} << std::hex << 255 << std::endl;
        LogEntry{"f", LogLevel::INFO, logger} << 255;  // no stream state leaks between lines
    }
    EXPECT_EQ(out.str(), "# only 7\n# ff\n\n# 255\n");
}

TEST(Logger, FilteredEntriesFormatNothing)
{
    std::ostringstream out;
    Probe probe;
    int evaluated = 0;
    const auto sideEffect = [&evaluated] { return ++evaluated; };
    {
        // No header, delimiter or fields: a passing line is its message alone.
        Logger logger{out, LoggerConfig{LogLevel::ERROR, "", "", 0}};
        // Below the level, the macro evaluates none of its operands: the probe is not formatted
        // and sideEffect is not called.
        VK_LOG_TO(logger, LogLevel::INFO) << probe << sideEffect();
        // A LogEntry built directly below the level still accepts insertions, including through
        // Stream(), but the probe stays unformatted and nothing is written.
        LogEntry entry{"f", LogLevel::WARN, logger};
        entry << probe;
        entry.Stream() << "discarded";
        VK_LOG_TO(logger, LogLevel::ERROR) << probe << sideEffect();
    }
    EXPECT_EQ(probe.formatted, 1);
    EXPECT_EQ(evaluated, 1);
    EXPECT_EQ(out.str(), "probe1\n");
}

TEST(Logger, MacroUsesTheCallingFunctionAsContext)
{
    std::ostringstream out;
    {
        // Only the context field, which the macro fills with the enclosing function's name:
        // TestBody for the test body and operator() for the lambda.
        Logger logger{out, LoggerConfig{LogLevel::INFO, "", " ", LOG_FIELD_CONTEXT}};
        VK_LOG_TO(logger, LogLevel::INFO) << "x";
        [&logger] { VK_LOG_TO(logger, LogLevel::INFO) << "y"; }();
    }
    EXPECT_THAT(Lines(out.str()), ElementsAre("TestBody x", "operator() y"));
}

TEST(Logger, ManyThreadsLoseNoLineAndKeepEachThreadsOrder)
{
    const Veskor::Testing::Watchdog watchdog{"ManyThreadsLoseNoLine"};
    constexpr int Threads = 8;
    constexpr int PerThread = 2000;
    std::ostringstream out;
    {
        // Mask 0 makes each line exactly the message, so any interleaving of two writes shows as a
        // line that fails to parse or match.
        Logger logger{out, LoggerConfig{LogLevel::INFO, "", " ", 0}};
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            threads.emplace_back([&logger, t] {
                for (int i = 0; i < PerThread; ++i)
                    LogEntry{"w", LogLevel::INFO, logger} << "thread " << t << " line " << i << " end";
            });
        }
        for (auto& thread : threads) thread.join();
    }  // destroyed right after the last line: everything must be written by now

    // next[t] is the index expected from thread t; lines of different threads may alternate, but
    // each thread's lines must come in order.
    std::vector<int> next(Threads, 0);
    int total = 0;
    for (const std::string& line : Lines(out.str())) {
        int t = -1;
        int i = -1;
        char end[4] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d %3s", &t, &i, end), 3) << "torn line: " << line;
        ASSERT_EQ(line, "thread " + std::to_string(t) + " line " + std::to_string(i) + " end") << "torn line";
        ASSERT_TRUE(t >= 0 && t < Threads) << line;
        ASSERT_EQ(i, next[t]) << "thread " << t << " out of order";
        ++next[t];
        ++total;
    }
    EXPECT_EQ(total, Threads * PerThread);
}

TEST(Logger, CurrentInstanceFallsBackToTheDefault)
{
    // With no instance installed, CurrentInstance falls back to the default logger, which logs at
    // INFO with all four fields.
    Logger::SetCurrentInstance(nullptr);
    Logger& fallback = Logger::CurrentInstance();
    EXPECT_EQ(&fallback, &Logger::DefaultInstance());
    EXPECT_EQ(fallback.Config().level, LogLevel::INFO);
    EXPECT_EQ(fallback.Config().fields, 15u);

    std::ostringstream out;
    {
        Logger installed{out, LoggerConfig{LogLevel::INFO, "", "", 0}};
        // VK_LOG takes no logger and writes to the installed one; its DEBUG line is filtered at
        // INFO.
        Logger::SetCurrentInstance(&installed);
        EXPECT_EQ(&Logger::CurrentInstance(), &installed);
        VK_LOG(LogLevel::INFO) << "to the installed logger";
        VK_LOG(LogLevel::DEBUG) << "filtered";
    }
    // Destroying the installed logger uninstalls it.
    EXPECT_EQ(&Logger::CurrentInstance(), &Logger::DefaultInstance());
    EXPECT_EQ(out.str(), "to the installed logger\n");
}

// The run that opened the file has warned that it could not; the logger adds no message of its
// own, drops the lines and lets only the FATAL ones through to standard error, so the reason a
// run failed is not lost with the log.
TEST(Logger, AFileThatNeverOpenedDropsAllButTheFatalLines)
{
    const Veskor::Testing::Watchdog watchdog{"UnopenableFile"};
    const Veskor::TestSupport::TempDir folder;
    const std::string path = (folder.Path() / "missing-folder" / "x.log").string();
    const LoggerConfig config{LogLevel::WARN, "", " ", LOG_FIELD_LEVEL};
    ::testing::internal::CaptureStderr();
    {
        std::ofstream file{path};
        Logger logger{file, config, path};
        LogEntry{"f", LogLevel::ERROR, logger} << "lost";
        LogEntry{"f", LogLevel::FATAL, logger} << "why the run failed";
    }
    // Only the FATAL line reaches standard error, laid out by the configured fields, and no file
    // has been created.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "FATAL why the run failed\n");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Fails every write as a full disk does, without a device.
class FullDiskBuffer : public std::streambuf
{
protected:
    // Without a put area every character goes through overflow; failing both it and xsputn with
    // ENOSPC makes each write fail whichever path the stream takes.
    int overflow(int) override
    {
        errno = ENOSPC;
        return traits_type::eof();
    }
    std::streamsize xsputn(const char*, std::streamsize) override
    {
        errno = ENOSPC;
        return 0;
    }
};

// A log that opens but then cannot be written (a full disk) says so once on standard error,
// with the system's reason, however many lines follow; from then on only the FATAL lines
// appear, there.
TEST(Logger, AWriteFailureIsReportedOnceWithItsReason)
{
    const Veskor::Testing::Watchdog watchdog{"WriteFailure"};
    const LoggerConfig config{LogLevel::WARN, "", " ", LOG_FIELD_LEVEL};
    ::testing::internal::CaptureStderr();
    {
        FullDiskBuffer buffer;
        std::ostream full{&buffer};
        // "full.log" is only the name shown in the report; no file is opened.
        Logger logger{full, config, "full.log"};
        for (int i = 0; i < 3; ++i) {
            LogEntry{"f", LogLevel::WARN, logger} << "warning " << i;
            LogEntry{"f", LogLevel::FATAL, logger} << "line " << i;
        }
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[vkcore] logging ERROR: could not write the log, this and later log lines are lost; FATAL lines go "
              "to standard error:\n  file: full.log\n  reason: No space left on device\n"
              "FATAL line 0\nFATAL line 1\nFATAL line 2\n");
}

// A block device at the log's name is closed again unwritten, whether the program's look before
// the run missed it (it came to stand there since) or not: appending to a disk writes at its start.
TEST(LogFile, ABlockDeviceIsNeverWritten)
{
    const Veskor::TestSupport::TempDir folder;
    const Veskor::TestSupport::ScratchBlockDevice disk{folder.Path(), "disk"};
    // Skips with the reason when no scratch block device can be made here.
    if (!disk.WhyNone().empty()) GTEST_SKIP() << disk.WhyNone();
    try {
        const Veskor::Logging::LogFile log{disk.Node().string()};
        ADD_FAILURE() << "opened, descriptor " << log.Descriptor();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string{e.what()},
                  "[vkcore] log file ERROR: the log file is a block device, which is never written:\n  file: " +
                      disk.Node().string());
    }
    // The marker at the device's start must still be there, showing nothing was written; skipped
    // when no marker could be set.
    if (!disk.WhyNoMarker().empty()) GTEST_SKIP() << disk.WhyNoMarker();
    EXPECT_TRUE(disk.FirstBytes() == Veskor::TestSupport::ScratchBlockDevice::Marker());
}
