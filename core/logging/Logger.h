#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

#include "core/logging/LogLevel.h"
#include "core/logging/LoggerConfig.h"

namespace Veskor::Logging {

// Asynchronous line logger: callers format their own line (LogEntry); one writer thread
// per logger writes the lines, each followed by a newline and a flush, in arrival order.
class Logger
{
public:
    // A logger on standard error; starts the writer thread.
    explicit Logger(const LoggerConfig& config);

    // A logger on `out`, which the caller keeps alive until the logger is destroyed. A stream
    // that failed before the first line (a file that never opened) drops every line quietly:
    // whoever opened it reports that. The first line that cannot be written is reported once on
    // standard error, naming `fileName` (when the stream writes a file) and the system's reason;
    // that line and every later one are dropped. Once the stream failed, FATAL lines go to
    // standard error instead, so the reason a run failed is never lost.
    Logger(std::ostream& out, const LoggerConfig& config, std::string fileName = {});

    // Writes every line handed over before it, joins the writer thread, and uninstalls
    // this logger if it is the current one. Never throws.
    ~Logger();

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // The process-wide logger on standard error (level INFO, all prefix fields), made on
    // first use and drained at process exit.
    static Logger& DefaultInstance();

    // The installed logger, or the default one when none is installed.
    static Logger& CurrentInstance();

    // Installs `logger` (not owned) as the current logger; nullptr uninstalls it.
    static void SetCurrentInstance(Logger* logger) noexcept;

    const LoggerConfig& Config() const noexcept { return config_; }

    // Waits until every line handed over before it is written, `most` at the longest (a pipe
    // nobody reads may hold the writer for ever); whether they are. For a process about to end
    // at once.
    bool WaitUntilWritten(std::chrono::milliseconds most) noexcept;
    // The same without a bound: for a stream that always takes its lines (a regular file).
    void WaitUntilWritten() noexcept;

    // Whether a line of `level` would be written.
    bool Accepts(LogLevel level) const noexcept { return level >= config_.level; }

private:
    friend class LogEntry;

    struct QueuedLine
    {
        LogLevel level;
        std::string text;
    };

    // Queues a finished line; drops it once the writer thread has ended. Never throws.
    void HandOver(LogLevel level, std::string&& line) noexcept;
    void WriterLoop();
    // Writes one line; when the stream fails, says so once on standard error and from then on
    // writes only FATAL lines, there.
    void WriteLine(const QueuedLine& line);

    std::ostream* out_;
    const LoggerConfig config_;
    const std::string fileName_;
    bool failed_ = false;  // writer thread only
    std::mutex mutex_;
    std::condition_variable pushed_;
    std::condition_variable written_;
    bool writing_ = false;  // a batch taken from the queue is being written
    std::deque<QueuedLine> queue_;
    bool stopping_ = false;
    bool accepting_ = true;
    std::thread writer_;
};

// One log line: the prefix is formatted at construction when the level reaches the
// logger's, the message is streamed in, and the line is handed over at destruction.
// Below the level the entry is inert and formats nothing. Use VK_LOG to skip even the
// message's formatting.
class LogEntry
{
public:
    // `context` is read during construction only; by convention the logging function's name.
    LogEntry(const char* context, LogLevel level, Logger& logger);
    ~LogEntry();

    LogEntry(const LogEntry&) = delete;
    LogEntry& operator=(const LogEntry&) = delete;

    // The line's stream; for an inert entry a stream that discards everything.
    std::ostream& Stream();

    template <typename T>
    LogEntry& operator<<(const T& value)
    {
        if (line_) *line_ << value;
        return *this;
    }
    LogEntry& operator<<(std::ostream& (*manipulator)(std::ostream&))
    {
        if (line_) manipulator(*line_);
        return *this;
    }

private:
    std::optional<std::ostringstream> line_;
    LogLevel level_;
    Logger& logger_;
};

}  // namespace Veskor::Logging

// Streams one line to `logger` at `level` with the calling function's name as context;
// nothing after the macro is evaluated when the level is filtered out.
#define VK_LOG_TO(logger, level)                                       \
    if (auto& vkLogTarget_ = (logger); !vkLogTarget_.Accepts(level)) { \
    } else                                                             \
        ::Veskor::Logging::LogEntry(__func__, (level), vkLogTarget_).Stream()

// As VK_LOG_TO, on the current logger.
#define VK_LOG(level) VK_LOG_TO(::Veskor::Logging::Logger::CurrentInstance(), level)
