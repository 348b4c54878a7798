#pragma once

namespace Veskor::Deconcat {

// Builds the program's static tables in their fixed order and switches htslib's own logging
// off. Run once, before main; an error here ends the program.
void RunStartupRoutine();

}  // namespace Veskor::Deconcat
