#pragma once

#include <string_view>

namespace Veskor::BAM {

// Whether an htslib version text ("1.16", "1.15-rc1") names version 1.7 or newer, the first that
// keeps CIGARs of more than 65535 operations in the record itself. Throws std::runtime_error
// "[vkbam] config ERROR: invalid htslib version format: '<text>'" for a text without a
// "major.minor" start.
bool HtslibVersionHandlesLongCigars(std::string_view versionText);

// Decides, once for the process, the flag below from the linked htslib's version; called at
// start-up so that a bad version text stops the program before main. Throws as above.
void InitHtslibLongCigarSupport();

// True when the linked htslib is 1.7 or newer; decided on first use when start-up did not.
bool HtslibHandlesLongCigars();

}  // namespace Veskor::BAM
