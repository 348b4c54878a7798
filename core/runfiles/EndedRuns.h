#pragma once

#include <string>
#include <vector>

namespace Veskor::Utility {

// The search for the files of runs that ended without removing them.

// The entries beside `outputs` (in their folders, names as given) that a run's temporary files
// would be named, "<output>[.<more>].tmp-<pid>-<n>", regular files that no run holds: what a run
// ended outright (SIGKILL, a power loss) left, or one of an earlier version that held no lock. A
// run's process number says nothing here (process number namespaces): a live run holds a lock on
// each of its files (CreateTemporaryFile), and one this user cannot open is never counted. Among
// them may be older outputs a run had kept aside, so they are only ever reported, never removed.
// Sorted.
std::vector<std::string> TemporariesOfEndedRuns(const std::vector<std::string>& outputs);

}  // namespace Veskor::Utility
