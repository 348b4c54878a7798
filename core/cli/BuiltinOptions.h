#pragma once

#include <string>
#include <string_view>

#include "core/cli/Option.h"
#include "core/logging/LogLevel.h"

namespace Veskor::CLI_v2 {

// The level a tool logs at when "log-level" is not given.
inline constexpr Logging::LogLevel kDefaultLogLevel = Logging::LogLevel::WARN;

// The JSON texts of the nine options the framework offers every tool.
namespace BuiltinOptionTexts {
inline constexpr std::string_view Help = R"({"names": ["h", "help"], "description": "Show this help and exit."})";
// Made from the logger's own level names, every one of which "log-level" takes, and from
// kDefaultLogLevel.
std::string LogLevel();
inline constexpr std::string_view LogFile =
    R"({"names": ["log-file"], "names.hidden": ["logFile"], "type": "file", "default": "",)"
    R"( "description": "Log to a file, instead of stderr."})";
inline constexpr std::string_view NumThreads =
    R"({"names": ["j", "num-threads"], "type": "unsigned int", "default": 0,)"
    R"( "description": "Number of worker threads, 0 means autodetection. The BAM input is read on as many)"
    R"( threads again and each BAM output is compressed on threads of its own (4 or more), so even 1 runs)"
    R"( over a dozen threads on more than one core."})";
inline constexpr std::string_view Version =
    R"({"names": ["version"], "description": "Show application version and exit."})";
inline constexpr std::string_view Verbose = R"({"names": ["v", "verbose"], "description": "Use verbose output."})";
inline constexpr std::string_view Alarms = R"({"names": ["alarms"], "type": "file", "default": "", "hidden": true,)"
                                           R"( "description": "Alarms JSON file for QX"})";
inline constexpr std::string_view ExceptionPassthrough =
    R"({"names": ["allow-exceptions-passthrough"], "hidden": true,)"
    R"( "description": "Allow exceptions to trickle down to main()."})";
inline constexpr std::string_view ShowAllHelp =
    R"({"names": ["show-all-help", "all-help"], "hidden": true,)"
    R"( "description": "Show full help - including all hidden options, choices, and subtools."})";
}  // namespace BuiltinOptionTexts

// The nine built-in definitions; the framework keeps one set of them (BuiltinOptions()).
struct BuiltinOptionSet
{
    Option help{std::string{BuiltinOptionTexts::Help}};
    Option logLevel{BuiltinOptionTexts::LogLevel()};
    Option logFile{std::string{BuiltinOptionTexts::LogFile}};
    Option numThreads{std::string{BuiltinOptionTexts::NumThreads}};
    Option version{std::string{BuiltinOptionTexts::Version}};
    Option verbose{std::string{BuiltinOptionTexts::Verbose}};
    Option alarms{std::string{BuiltinOptionTexts::Alarms}};
    Option exceptionPassthrough{std::string{BuiltinOptionTexts::ExceptionPassthrough}};
    Option showAllHelp{std::string{BuiltinOptionTexts::ShowAllHelp}};
};

// The framework's own set, built on first use (the start-up routine asks for it first).
const BuiltinOptionSet& BuiltinOptions();

}  // namespace Veskor::CLI_v2
