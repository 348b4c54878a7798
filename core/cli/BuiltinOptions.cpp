/*
 * Builds the JSON definition of the log-level option from the logger's own level names and the
 * default level, and hands out one set of built-in option definitions that is built once and
 * shared.
 */
#include "core/cli/BuiltinOptions.h"

namespace Veskor::CLI_v2 {

std::string BuiltinOptionTexts::LogLevel()
{
    std::string choices;
    for (const char* name : Logging::LogLevelNames())
        choices += std::string{choices.empty() ? "" : ", "} + '"' + name + '"';
    return R"({"names": ["log-level"], "names.hidden": ["logLevel"], "type": "string", "default": ")" +
           std::string{Logging::LogLevelName(kDefaultLogLevel)} + R"(", "choices": [)" + choices +
           R"(], "description": "Set log level."})";
}

const BuiltinOptionSet& BuiltinOptions()
{
    // A function-local static, so it is built on the first call and the language makes that first
    // build thread-safe.
    static const BuiltinOptionSet options;
    return options;
}

}  // namespace Veskor::CLI_v2
