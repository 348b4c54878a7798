/*
 * Supplies the program's name, version and build revision, and formats a version with that
 * revision appended, as "0.1.0 (commit …)"; the BAM library's version is fixed here too.
 */
#include "src/tools/ToolVersion.h"

#include "core/utility/CoreVersion.h"

namespace {

std::string WithRevision(const std::string& version) { return version + " (commit " + Veskor::SourceRevision() + ")"; }

}  // namespace

namespace Veskor::Deconcat {

const ToolVersionInfo& ToolVersion()
{
    static const ToolVersionInfo info{"tarno", "0.1.0", SourceRevision()};
    return info;
}

std::string FormattedVersion() { return WithRevision(ToolVersion().version); }

}  // namespace Veskor::Deconcat

namespace Veskor::BAM {

std::string FormattedVersion() { return WithRevision("2.1.0"); }

}  // namespace Veskor::BAM
