#pragma once

#include <string>

namespace Veskor::TestSupport {

// The folders of the checkout and the build that made the tests. Only BuildPaths.cpp is compiled
// with them, so no other object names a folder of the checkout and a clone in another folder
// takes the tests' objects from ccache. The tests' CMake macros TARNO_BIN_DIR and
// TARNO_TEST_DATA_DIR stand for calls of these.

// The build's folder of programs (tarno, the evaluation programs, the test executables).
std::string BinDir();

// The path of `program` in BinDir().
std::string BinPath(const std::string& program);

// The path of `relative`, a path inside the checkout such as "tests/core/reports/data".
std::string SourcePath(const std::string& relative);

}  // namespace Veskor::TestSupport
