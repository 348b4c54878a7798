#pragma once

namespace Veskor::Deconcat {

// Builds the program's static tables in their fixed order and switches htslib's own logging
// off. Run once, before main; an error here ends the program.
void RunStartupRoutine();

// Makes a failed allocation end the process with status 12 and one line on standard error,
// instead of an abort.
void InstallOutOfMemoryHandler();

}  // namespace Veskor::Deconcat
