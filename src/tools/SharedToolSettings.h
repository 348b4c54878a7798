#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Veskor::Deconcat {

// The settings split and undo both take from their command line; each tool's settings extend
// them. Every field is read from the command line; the defaults here are the options' defaults
// (their texts are made from them).
struct SharedToolSettings
{
    std::string commandLine;
    bool serial = false;
    // Accepted for the command lines that give it; changes nothing.
    bool stderrJsonLog = false;
    int32_t chunkSize = 5;
    std::vector<std::string> positionalFiles;
    // Worker threads of the run, and the pool size of its BAM readers; at least 1.
    uint32_t numThreads = 0;

    bool operator==(const SharedToolSettings&) const = default;
};

}  // namespace Veskor::Deconcat
