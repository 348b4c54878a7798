#pragma once

#include <string>

namespace Veskor::Utility {

// Where a file system has no nameless files (O_TMPFILE), or gives each hard link a lock of its own
// (some FUSE file systems), a run's new name for a file is first made under a staging name that
// no run's search for the files of ended runs matches (TemporariesOfEndedRuns), locked there, and
// only then renamed to its own name: a rename keeps a file's lock on every file system.

// "<stem>.new-<pid>-<n>" for a temporary name "<stem>.tmp-<pid>-<n>", as long as it.
std::string StagingName(const std::string& temporaryName);

// Renames `staging` to `name` unless something stands at `name`; false with errno set (EEXIST
// when something does). Where the file system cannot refuse to replace, an entry is looked for
// first.
bool RenameWithoutReplacing(const std::string& staging, const std::string& name) noexcept;

}  // namespace Veskor::Utility
