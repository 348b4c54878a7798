/*
 * Returns a fixed version text built into the library.
 */
#include "core/cli/CoreVersion.h"

namespace Veskor {

std::string CoreFormattedVersion() { return "2.0.0 (commit v0.1.0)"; }

}  // namespace Veskor
