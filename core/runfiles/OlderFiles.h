#pragma once

#include <span>
#include <string>
#include <vector>

namespace Veskor::Utility {

// What a run does with the files its outputs replace: the older file at an output name stays
// whole until the new set is in place (OutputFile.h), but nothing of it is needed in memory, and
// its removal need not hold up the end of the run.

// Whether a regular file stands at `name` (not a link to one), its pages then dropped from the
// page cache. Its contents stay as they are, on disk; the memory goes to the file that replaces
// it, instead of to pages the system would have to find (in a virtual machine, slowly) elsewhere.
bool DropCachedPages(const std::string& name) noexcept;

// Older files at least this large (in blocks on disk) are handed to a holder process when their
// last name is removed.
inline constexpr long long kHeldFileBytes = 64LL << 20;

// Removes each name, as unlink does, and returns once the names are gone. Removing the last name
// of a file no process holds open makes the file system free its blocks before the call returns;
// where it discards them at once (ext4 mounted with "discard"), that takes 0.4 s for each GB, a
// sixth of what a run takes to write one. So each file that is at least kHeldFileBytes large, a regular
// file and known by that name alone is first opened by a child process, which holds it until the
// names are gone and then ends: the blocks are freed as it ends, beside whatever this process does
// next, and whatever ends the child frees them too. Without a child (none can be made) the names
// are removed as unlink removes them. Allocates nothing; the child makes system calls only, so
// the process may have other threads.
// `errors`, when given, holds one entry for each name: 0 where it was removed (or was gone
// already), else the errno of its failed removal.
void RemoveOlderFiles(const std::vector<std::string>& names, std::span<int> errors = {}) noexcept;

}  // namespace Veskor::Utility
