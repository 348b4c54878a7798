#include "tests/support/LeakCheck.h"

#include <atomic>

namespace {

std::atomic<bool> htslibLeaksAllowed{false};

}  // namespace

namespace Veskor::TestSupport {

void AllowHtslibLeaksInThisProcess() { htslibLeaksAllowed = true; }

}  // namespace Veskor::TestSupport

// Read by LeakSanitizer when it checks for leaks at exit; unused without it.
extern "C" const char* __lsan_default_suppressions() { return htslibLeaksAllowed ? "leak:libhts.so\n" : ""; }
