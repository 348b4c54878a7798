#pragma once

#include <string>

namespace Veskor {

// The core library's version with the source revision it was built from.
std::string CoreFormattedVersion();

}  // namespace Veskor
