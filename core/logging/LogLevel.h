#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace Veskor::Logging {

enum class LogLevel : int
{
    TRACE = 0,
    DEBUG = 1,
    VERBOSE = 2,
    INFO = 3,
    NOTICE = 4,
    WARN = 5,
    ERROR = 6,
    CRITICAL = 7,
    FATAL = 8
};

// Every level's name, in level order: "TRACE" ... "FATAL".
std::span<const char* const> LogLevelNames() noexcept;

// "TRACE" ... "FATAL"; "OTHER" for a value outside 0 to 8.
const char* LogLevelName(LogLevel level) noexcept;

// The level of an exact upper-case level name, "WARNING" included; nullopt otherwise.
std::optional<LogLevel> LogLevelFromName(std::string_view name) noexcept;

}  // namespace Veskor::Logging
