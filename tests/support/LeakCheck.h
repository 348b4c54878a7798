#pragma once

namespace Veskor::TestSupport {

// htslib 1.16 loses the 32-byte result its thread pool hands over when a reader with threads
// meets a BGZF block that fails to decode: bgzf_read_block returns the error without freeing the
// result it took (its writer thread does the same when a write fails). Whether the reader takes
// that result or its read-ahead thread drops it first is a race, so the leak checker would fail
// such a test now and then. The result is allocated where htslib's frames carry no name, so no
// suppression can name less than the library. A test that meets that path calls this: leaks inside
// libhts then go unreported for its own process alone (ctest runs each test in a process of its
// own), and every other test keeps the full check.
void AllowHtslibLeaksInThisProcess();

}  // namespace Veskor::TestSupport
