#pragma once

#include <string>

namespace Veskor {

// The core library's version number, as reports name their creator.
std::string CoreVersionNumber();

// The source revision every component of the program is built from: `git describe --always
// --dirty` at build time ("unknown" outside a git checkout), or the text set by hand with
// -DTARNO_REVISION=... when configuring. Defined in a file the build writes.
std::string SourceRevision();

// The core library's version with the source revision it was built from.
std::string CoreFormattedVersion();

}  // namespace Veskor
