/*
 * Maps LogLevel values to their names and back through one table indexed by the enum value.
 */
#include "core/logging/LogLevel.h"

#include <array>

namespace Veskor::Logging {
namespace {

// Index i must name the level whose value is i, because both lookups rely on it.
constexpr std::array<const char*, 9> LevelNames{"TRACE", "DEBUG", "VERBOSE",  "INFO", "NOTICE",
                                                "WARN",  "ERROR", "CRITICAL", "FATAL"};

}  // namespace

std::span<const char* const> LogLevelNames() noexcept { return LevelNames; }

const char* LogLevelName(LogLevel level) noexcept
{
    const int value = static_cast<int>(level);
    // An out-of-range value cast to LogLevel gives "OTHER" and is never used as an index.
    if (value < 0 || value >= static_cast<int>(LevelNames.size())) return "OTHER";
    return LevelNames[value];
}

std::optional<LogLevel> LogLevelFromName(std::string_view name) noexcept
{
    // "WARNING" is an alias. Matching is exact and case-sensitive, so "warn" gives nullopt.
    if (name == "WARNING") return LogLevel::WARN;
    for (std::size_t i = 0; i < LevelNames.size(); ++i) {
        if (name == LevelNames[i]) return static_cast<LogLevel>(i);
    }
    return std::nullopt;
}

}  // namespace Veskor::Logging
