#include "core/logging/Logger.h"

#include <cerrno>
#include <chrono>
#include <iostream>
#include <new>

#include "core/logging/LogTimestamp.h"
#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/ThreadStart.h"

namespace Veskor::Logging {
namespace {

std::atomic<Logger*>& CurrentLogger()
{
    static std::atomic<Logger*> current{nullptr};
    return current;
}

}  // namespace

Logger::Logger(const LoggerConfig& config) : Logger{std::cerr, config} {}

Logger::Logger(std::ostream& out, const LoggerConfig& config, std::string fileName)
    : out_{&out}
    , config_{config}
    , fileName_{std::move(fileName)}
{
    writer_ = Utility::StartThread(&Logger::WriterLoop, this);
}

Logger::~Logger()
{
    Logger* self = this;
    CurrentLogger().compare_exchange_strong(self, nullptr);
    {
        std::lock_guard lock{mutex_};
        stopping_ = true;
    }
    pushed_.notify_all();
    // The writer drains the whole queue before it ends, lines that raced the stop
    // request included, so joining it is all the waiting needed.
    if (writer_.joinable()) writer_.join();
}

Logger& Logger::DefaultInstance()
{
    static Logger instance{LoggerConfig{LogLevel::INFO}};
    return instance;
}

Logger& Logger::CurrentInstance()
{
    Logger* logger = CurrentLogger().load(std::memory_order_acquire);
    if (logger) return *logger;
    Logger* expected = nullptr;
    Logger* fallback = &DefaultInstance();
    if (CurrentLogger().compare_exchange_strong(expected, fallback)) return *fallback;
    return *expected;
}

void Logger::SetCurrentInstance(Logger* logger) noexcept { CurrentLogger().store(logger, std::memory_order_release); }

void Logger::HandOver(LogLevel level, std::string&& line) noexcept
{
    try {
        {
            std::lock_guard lock{mutex_};
            if (!accepting_) return;
            queue_.push_back(QueuedLine{level, std::move(line)});
        }
        pushed_.notify_all();
    } catch (...) {
        // Out of memory while queuing: losing one line beats ending the process.
    }
}

void Logger::WriterLoop()
{
    std::deque<QueuedLine> batch;
    std::unique_lock lock{mutex_};
    for (;;) {
        pushed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        if (queue_.empty()) {
            accepting_ = false;
            return;
        }
        batch.swap(queue_);
        writing_ = true;
        lock.unlock();
        for (const QueuedLine& line : batch) WriteLine(line);
        batch.clear();
        lock.lock();
        writing_ = false;
        written_.notify_all();
    }
}

bool Logger::WaitUntilWritten(std::chrono::milliseconds most) noexcept
{
    std::unique_lock lock{mutex_};
    return written_.wait_for(lock, most, [this] { return (queue_.empty() && !writing_) || !accepting_; });
}

void Logger::WaitUntilWritten() noexcept
{
    std::unique_lock lock{mutex_};
    written_.wait(lock, [this] { return (queue_.empty() && !writing_) || !accepting_; });
}

void Logger::WriteLine(const QueuedLine& line)
{
    // A file that never opened was reported by whoever opened it.
    if (!failed_ && *out_) {
        errno = 0;
        *out_ << line.text << '\n';
        out_->flush();
        if (*out_) return;
        const int error = errno;
        if (out_ != &std::cerr) {
            Utility::ErrorText text{CoreErrors::Logging,
                                    "could not write the log, this and later log lines are lost; FATAL lines go to "
                                    "standard error:"};
            if (!fileName_.empty()) text.File(fileName_);
            std::cerr << text.Reason(error).Text() << std::endl;
        }
    }
    failed_ = true;
    // A log that cannot be written must not hide why the run failed.
    if (out_ != &std::cerr && line.level >= LogLevel::FATAL) std::cerr << line.text << std::endl;
}

LogEntry::LogEntry(const char* context, LogLevel level, Logger& logger) : level_{level}, logger_{logger}
{
    if (!logger.Accepts(level)) return;

    const LoggerConfig& config = logger.Config();
    std::ostringstream& line = line_.emplace();
    line << config.header;
    if (config.fields & LOG_FIELD_TIMESTAMP) {
        WriteLogTimestamp(line, std::chrono::system_clock::now());
        line << config.delimiter;
    }
    if (config.fields & LOG_FIELD_LEVEL) line << LogLevelName(level) << config.delimiter;
    if (config.fields & LOG_FIELD_CONTEXT) line << context << config.delimiter;
    if (config.fields & LOG_FIELD_THREAD_ID) {
        line << "0x" << std::hex << std::this_thread::get_id() << "||" << std::dec << config.delimiter;
    }
}

LogEntry::~LogEntry()
{
    if (!line_) return;
    try {
        logger_.HandOver(level_, std::move(*line_).str());
    } catch (...) {
        // Nothing may leave a destructor; a line that cannot be built is lost.
    }
}

std::ostream& LogEntry::Stream()
{
    if (line_) return *line_;
    // Made in this thread's own storage and never destroyed: a thread_local stream's destructor
    // would be registered with an allocation, which aborts the process where memory is short, and
    // this stream is what a line gets when memory for it could not be had.
    alignas(std::ostream) thread_local unsigned char storage[sizeof(std::ostream)];
    thread_local std::ostream* discard = nullptr;
    if (discard == nullptr) discard = ::new (static_cast<void*>(storage)) std::ostream{nullptr};
    return *discard;
}

}  // namespace Veskor::Logging
