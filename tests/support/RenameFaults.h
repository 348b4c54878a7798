#pragma once

#include <string>

namespace Veskor::TestSupport {

// The environment entries that make a program a test runs fail or stop at chosen renames of its
// own: each call of rename, renameat and renameat2 counts, from 1. Pass them to
// ProcessOptions::environment.

// The renames numbered in `numbers` ("3,4") fail with EIO, as on a failing disk, and rename
// nothing.
std::string FailingRenames(const std::string& numbers);

// The program stops itself (SIGSTOP) just before rename `number`: the test sees it stopped there
// and continues it with SIGCONT.
std::string StopAtRename(long number);

// LD_PRELOAD naming the library that does both.
std::string RenameFaultsLibrary();

}  // namespace Veskor::TestSupport
