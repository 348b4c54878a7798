#pragma once

#include <string>

#include "core/runfiles/RunFileChecks.h"

namespace Veskor::Deconcat {

// What a run tells the user of its output folders, at the default log level: what it cannot see
// to otherwise, and would leave the user guessing.

// Warns of the temporary files beside the run's outputs that a run ended outright (SIGKILL, a
// power loss) left, naming each: among them may be the older outputs it kept aside, which only
// the user can judge, so they are left as they are.
void WarnOfFilesLeftByEndedRuns(const Utility::RunFiles& files);

// Warns that the run waits for an output folder's lock file, which another process holds: a run
// that stands still at its end then says what it waits for.
void WarnOfWaitForLock(const std::string& lockFile);

// Warns that the run, complete, could not remove the older outputs it kept aside while it moved
// its outputs into place (for a reason other than a failing file system, which fails the run):
// `names` as OutputSet::WarnWhenFilesStay gives them.
void WarnOfFilesLeftByTheCommit(const std::string& names);

}  // namespace Veskor::Deconcat
