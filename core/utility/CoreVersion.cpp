/*
 * Gives the core version, alone or as "2.0.0 (commit REVISION)".
 */
#include "core/utility/CoreVersion.h"

namespace Veskor {

std::string CoreVersionNumber() { return "2.0.0"; }

std::string CoreFormattedVersion() { return CoreVersionNumber() + " (commit " + SourceRevision() + ")"; }

}  // namespace Veskor
