/*
 * Turns the build's TARNO_BIN_DIR and TARNO_SOURCE_DIR definitions into program and checkout
 * paths.
 */
#include "tests/support/BuildPaths.h"

namespace Veskor::TestSupport {

std::string BinDir() { return TARNO_BIN_DIR; }

std::string BinPath(const std::string& program) { return BinDir() + "/" + program; }

std::string SourcePath(const std::string& relative) { return std::string{TARNO_SOURCE_DIR} + "/" + relative; }

}  // namespace Veskor::TestSupport
