#include "core/cli/ProgramEntry.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/cli/AlarmsFileWriter.h"
#include "core/cli/CommandLineParser.h"
#include "core/cli/HelpFormatter.h"
#include "core/cli/OptionValueConversion.h"
#include "core/cli/Results.h"
#include "core/logging/LogFile.h"
#include "core/logging/Logger.h"
#include "core/runfiles/DescriptorBuffer.h"
#include "core/runfiles/InputFile.h"
#include "core/runfiles/InterruptWatcher.h"
#include "core/runfiles/RunFileChecks.h"
#include "core/runfiles/TemporaryFiles.h"
#include "core/utility/Alarm.h"
#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/ResourceLimits.h"
#include "core/utility/StringUtils.h"

namespace Veskor::CLI_v2 {

namespace {

using Logging::LogEntry;
using Logging::Logger;
using Logging::LogLevel;

void PrintError(const MultiToolInterface& program, const std::string& message)
{
    std::cerr << program.Name() << " ERROR: '" << message << "'" << std::endl;
}

void PrintWarning(const MultiToolInterface& program, const std::string& message)
{
    std::cerr << program.Name() << " WARN: '" << message << "'" << std::endl;
}

bool BoolResult(const Results& results, const std::string& name)
{
    const auto* result = results.Find(name);
    return result && OptionValueToBool(*result);
}

std::string TextResult(const Results& results, const std::string& name)
{
    const auto* result = results.Find(name);
    return result ? OptionValueToString(*result) : std::string{};
}

// Picks the level in force and records it under "log-level" when the command line gave none.
Logging::LoggerConfig RunLoggerConfig(const Interface& interface, Results& results)
{
    auto config = interface.LogConfig();
    const auto* given = interface.LogLevelOption() ? results.Find("log-level") : nullptr;
    if (given && given->source == ResultSource::COMMAND_LINE) {
        const std::string text = OptionValueToString(*given);
        const auto level = Logging::LogLevelFromName(text);
        if (!level) {
            throw std::invalid_argument{
                Utility::ErrorText{CoreErrors::Logging, "invalid log level '" + Utility::EscapedText(text) + "'"}};
        }
        config.level = *level;
    } else {
        results.Add("log-level", std::string{Logging::LogLevelName(config.level)}, ResultSource::DEFAULT);
    }
    return config;
}

// Whether a regular file plainly is no log: it starts as a gzip, BGZF or BAM file, or its first
// block holds NUL bytes. Named as a log, such a file is most likely an input whose name slipped
// into the option's place.
bool HoldsBinaryData(const std::string& name)
{
    Utility::InputFileStream in{Utility::OpenRegularInput(name).descriptor};
    std::string block(64 * 1024, '\0');
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    block.resize(static_cast<std::size_t>(in.gcount()));
    return block.starts_with("\x1f\x8b") || block.starts_with(std::string_view{"BAM\1", 4}) ||
           block.find('\0') != std::string::npos;
}

// The log is appended to and the alarms file replaces what stands at its name: neither may be a
// file the run reads or writes (under any spelling, an output not written yet included), nor a
// file that is plainly no log. Checked before either is opened.
void RefuseReportFilesThatAreNotReports(const Tool& tool, const Results& results, const std::string& logFileName,
                                        const std::string& alarmsFileName)
{
    if (logFileName.empty() && alarmsFileName.empty()) return;
    std::vector<std::string> runFiles;
    if (tool.files) {
        try {
            Utility::RunFiles files = tool.files(results);
            runFiles = std::move(files.inputs);
            runFiles.insert(runFiles.end(), files.outputs.begin(), files.outputs.end());
        } catch (const std::exception&) {
            // The runner reports what keeps the files from being listed.
        }
    }
    const std::pair<const char*, const std::string&> reports[] = {{"--log-file", logFileName},
                                                                  {"--alarms", alarmsFileName}};
    for (const auto& [option, name] : reports) {
        if (name.empty()) continue;
        for (const std::string& file : runFiles) {
            if (!Utility::NameOneFile(name, file)) continue;
            throw std::invalid_argument{Utility::ErrorText{
                CoreErrors::CommandLine,
                std::string{option} + " names a file the run reads or writes; it is not overwritten:"}
                                            .File(name)
                                            .Name("run file", file)};
        }
        if (HoldsBinaryData(name)) {
            throw std::invalid_argument{Utility::ErrorText{
                CoreErrors::CommandLine, std::string{option} +
                                             " names a file that holds binary data, not a log; it is not "
                                             "overwritten:"}
                                            .File(name)};
        }
    }
}

// The run's logger and, when it logs to a file, the file it writes to.
class RunLogger
{
public:
    RunLogger(const MultiToolInterface& program, const std::string& logFileName, const Logging::LoggerConfig& config)
    {
        if (logFileName.empty()) {
            logger_ = std::make_unique<Logger>(config);
        } else {
            file_.emplace(logFileName);
            buffer_.emplace(file_->Descriptor());
            stream_.rdbuf(&*buffer_);
            if (file_->Descriptor() < 0) {
                stream_.setstate(std::ios::badbit);
                std::cerr << program.Name() << " WARNING: could not open log file '"
                          << Utility::EscapedText(logFileName) << "' (" << std::strerror(file_->Error())
                          << "), log lines are dropped; FATAL lines go to standard error" << std::endl;
            }
            logger_ = std::make_unique<Logger>(stream_, config, logFileName);
            // A run a signal ends says so on standard error only: the log must say it too. A file
            // takes the line however long the writer waits to run; a pipe nobody reads never
            // does, and must not keep the run from ending.
            if (file_->Descriptor() >= 0) {
                struct stat log
                {};
                const bool regular = ::fstat(file_->Descriptor(), &log) == 0 && S_ISREG(log.st_mode);
                Utility::TellInterruptsTo([logger = logger_.get(), regular](bool ends, const std::string& text) {
                    LogEntry{"Run", ends ? LogLevel::FATAL : LogLevel::WARN, *logger} << (ends ? "ERROR: " : "")
                                                                                      << text;
                    if (regular) {
                        logger->WaitUntilWritten();
                    } else {
                        logger->WaitUntilWritten(std::chrono::seconds{1});
                    }
                });
            }
        }
        Logger::SetCurrentInstance(logger_.get());
    }

    // Writes every queued line before the file closes, the line of a signal sent before among
    // them; the logger uninstalls itself.
    ~RunLogger()
    {
        Utility::SettleInterrupts();
        Utility::TellInterruptsTo({});
        logger_.reset();
    }

    RunLogger(const RunLogger&) = delete;
    RunLogger& operator=(const RunLogger&) = delete;

private:
    std::optional<Logging::LogFile> file_;
    std::optional<Utility::DescriptorBuffer> buffer_;
    std::ostream stream_{nullptr};
    std::unique_ptr<Logger> logger_;
};

// Calls the runner. A failure that comes once the run's outputs are in place for good
// (Utility::OutputsKeptDespite) is told in a WARN line and the run ends with 0; any other
// escapes.
int RunKeepingOutputs(const Tool& tool, const Results& results)
{
    std::string message;
    try {
        return tool.runner(results);
    } catch (const std::exception& e) {
        if (!Utility::OutputsKeptDespite(e)) throw;
        message = Utility::FailureText(e);
    } catch (const Utility::AlarmException& e) {
        if (!Utility::OutputsKept()) throw;
        message = e.Message();
    }
    LogEntry{"Run", LogLevel::WARN, Logger::CurrentInstance()} << Utility::OutputsKeptText(message);
    return 0;
}

// Calls the runner. Whatever escapes it, from anywhere in the run, is the one place a run's
// failure is reported: one FATAL line "ERROR: " and the message (under the raising function's
// name for an alarm), an alarm when an alarms file is named, and exit code 1; 12 where the
// address-space limit stopped the run, the code of an allocation that fails.
int RunWithHandlers(const Tool& tool, const Results& results, const std::string& alarmsFileName)
{
    const std::string& name = tool.interface.Name();
    std::string context = "Run";
    std::string message;
    std::optional<Utility::Alarm> alarm;
    const bool alarms = !alarmsFileName.empty();
    int code = 1;
    try {
        return RunKeepingOutputs(tool, results);
    } catch (const Utility::AddressSpaceExhausted& e) {
        message = e.what();
        code = 12;
        if (alarms) alarm.emplace(name, e.what(), "FATAL", "", "std::exception");
    } catch (const std::bad_alloc& e) {
        // Thrown where an allocation that bypasses the new-handler fails.
        message = Utility::FailureText(e);
        code = 12;
        if (alarms) alarm.emplace(name, message, "FATAL", "", "std::exception");
    } catch (const Utility::AlarmException& e) {
        context = e.FunctionName();
        message = e.Message();
        if (alarms) alarm.emplace(e.ErrorType(), e.Message(), e.Severity(), e.Info(), e.Exception());
    } catch (const std::exception& e) {
        message = e.what();
        if (alarms) alarm.emplace(name, e.what(), "FATAL", "", "std::exception");
    } catch (...) {
        message = "caught unknown exception type";
        if (alarms) alarm.emplace(name, "", "FATAL", "", "unknown exception");
    }
    LogEntry{context.c_str(), LogLevel::FATAL, Logger::CurrentInstance()} << "ERROR: "
                                                                          << Utility::WithFilesLeftBehind(message);
    if (alarm) AlarmsFileWriter{alarmsFileName, tool.interface}(*alarm);
    return code;
}

int RunTool(const MultiToolInterface& program, const Tool& tool, const std::vector<std::string>& words)
{
    const Interface& interface = tool.interface;
    if (words.size() == 1 && interface.HasRequiredPositionalArguments()) {
        std::cout << internal::HelpFormatter{interface, false}.Text();
        return 0;
    }

    Results results = internal::CommandLineParser{interface}.Parse(words);
    const bool showAllHelp = BoolResult(results, "show-all-help");
    if (BoolResult(results, "help") || showAllHelp) {
        std::cout << internal::HelpFormatter{interface, showAllHelp}.Text();
        return 0;
    }
    if (BoolResult(results, "version")) {
        interface.PrintVersion();
        return 0;
    }

    const std::string alarmsFileName = TextResult(results, "alarms");
    const bool passthrough = BoolResult(results, "allow-exceptions-passthrough");
    const auto config = RunLoggerConfig(interface, results);
    const std::string logFileName = interface.LogFileOption() ? TextResult(results, "log-file") : "";
    // The log would truncate the alarms file and the alarms file replace the log.
    if (!alarmsFileName.empty() && !logFileName.empty() && Utility::NameOneFile(alarmsFileName, logFileName)) {
        throw std::invalid_argument{
            Utility::ErrorText{CoreErrors::CommandLine, "--log-file and --alarms name the same file:"}.File(
                logFileName)};
    }
    // Both are written in place where they are devices; their names are followed through links,
    // as the alarms writer follows them (the log refuses a link when it opens).
    Utility::RefuseBlockDevices({logFileName}, "the log file");
    Utility::RefuseBlockDevices({alarmsFileName}, "the alarms file");
    RefuseReportFilesThatAreNotReports(tool, results, logFileName, alarmsFileName);
    // The alarms file is renamed into place, which would replace a link to a stream itself. The
    // log is appended to: a stream is a fine log.
    if (!alarmsFileName.empty()) Utility::RefuseOutputsThatAreDescriptors({alarmsFileName});

    RunLogger logger{program, logFileName, config};
    if (passthrough) return tool.runner(results);
    return RunWithHandlers(tool, results, alarmsFileName);
}

int Dispatch(const MultiToolInterface& program, const std::vector<std::string>& words)
{
    if (words.size() <= 1) {
        std::cout << internal::HelpFormatter{program, false}.Text();
        return 0;
    }
    if (const Tool* tool = program.FindTool(words[1])) {
        return RunTool(program, *tool, {words.begin() + 1, words.end()});
    }
    for (const auto& word : words) {
        if (word == "-h" || word == "--help") {
            std::cout << internal::HelpFormatter{program, false}.Text();
            return 0;
        }
        if (word == "--show-all-help" || word == "--all-help") {
            std::cout << internal::HelpFormatter{program, true}.Text();
            return 0;
        }
        if (word == "--version") {
            program.PrintVersion();
            return 0;
        }
    }
    std::cerr << program.Name() << " ERROR: "
              << Utility::ErrorText{CoreErrors::CommandLine,
                                    "unknown tool '" + Utility::EscapedText(words[1]) + "' requested"}
                     .Text()
              << std::endl;
    return 1;
}

}  // namespace

int RunProgram(const MultiToolInterface& program, const std::vector<std::string>& words)
{
    // Whatever escapes here was raised before the runner's handlers, or passed them on purpose.
    try {
        return Dispatch(program, words);
    } catch (const std::exception& e) {
        if (Utility::OutputsKeptDespite(e)) {
            PrintWarning(program, Utility::OutputsKeptText(Utility::FailureText(e)));
            return 0;
        }
        PrintError(program, Utility::WithFilesLeftBehind(Utility::FailureText(e)));
        return Utility::FailureExitCode(e);
    } catch (const Utility::AlarmException& e) {
        if (Utility::OutputsKept()) {
            PrintWarning(program, Utility::OutputsKeptText(e.Message()));
            return 0;
        }
        PrintError(program, Utility::WithFilesLeftBehind(e.Message()));
    } catch (...) {
        PrintError(program, Utility::WithFilesLeftBehind("caught unknown exception type"));
    }
    return 1;
}

}  // namespace Veskor::CLI_v2
