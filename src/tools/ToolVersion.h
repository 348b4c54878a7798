#pragma once

#include <string>

namespace Veskor::Deconcat {

// The program's name, version and the source revision it was built from.
struct ToolVersionInfo
{
    std::string name;
    std::string version;
    std::string revision;
};

const ToolVersionInfo& ToolVersion();

// The program's version with its revision, e.g. "0.1.0 (commit 197d3eb)".
std::string FormattedVersion();

}  // namespace Veskor::Deconcat

namespace Veskor::BAM {

// The BAM library's version with the source revision it was built from.
std::string FormattedVersion();

}  // namespace Veskor::BAM
