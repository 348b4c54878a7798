#pragma once

#include <string>

namespace Veskor {

// The core library's version number, as reports name their creator.
std::string CoreVersionNumber();

// The source revision every component of the program is built from, e.g. "v0.1.0".
std::string SourceRevision();

// The core library's version with the source revision it was built from.
std::string CoreFormattedVersion();

}  // namespace Veskor
