#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Veskor::CLI_v2 {
class Results;
}

namespace Veskor::Deconcat {

// The settings of one undo run; a plain value.
struct UndoSettings
{
    std::string commandLine;
    bool serial = false;
    bool stderrJsonLog = false;
    int32_t chunkSize = 5;
    std::vector<std::string> positionalFiles;

    UndoSettings() = default;

    // Reads every field from a parsed undo command line. Throws the command line's
    // conversion errors for a value of the wrong kind, and its lookup error for a missing option.
    explicit UndoSettings(const CLI_v2::Results& results);
};

}  // namespace Veskor::Deconcat
