#pragma once

#include <string>

namespace Veskor {

// The core library's version number, as reports name their creator.
std::string CoreVersionNumber();

// The core library's version with the source revision it was built from.
std::string CoreFormattedVersion();

}  // namespace Veskor
