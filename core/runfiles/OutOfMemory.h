#pragma once

namespace Veskor::Utility {

// Makes a failed allocation end the process with status 12 and one line on standard error,
// "<program> ERROR: '<what ran out>'", its temporary files removed, instead of an exception that
// unwinds under no memory or an abort. Every program calls it first in main; `program` must live
// as long as the process.
void InstallOutOfMemoryHandler(const char* program);

}  // namespace Veskor::Utility
