#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Veskor::Utility {

// The commit group: temporary files renamed into place together, and taken back, what stood at
// each target put back, when the group fails.

// A target that taking back a group could not put back as it stood (a second rename or removal
// failed there as well): it holds the group's new file, or nothing, and its older file, if it had
// one, stands under `olderFile`. That file is no temporary file of the run any more: nothing
// removes it.
struct NotPutBack
{
    std::string target;
    std::string olderFile;  // empty: there was none
    bool missing = false;   // nothing stands at the target
};

// "<target> holds this run's file, its older file is now <olderFile>", and the like, the names
// escaped as in every message: for messages.
std::string DescribeNotPutBack(const NotPutBack& output);

// A group of temporary files moved into place all together or not at all. While a lock lives, an
// interrupt waits, so the renames its thread makes go in before it looks. When the outermost
// lock ends without Keep (a rename failed, an exception unwinds), the renames made under it are
// taken back: what stood at each target before is put back and a target that did not exist is
// removed again. What stands at a target is kept aside before its rename: as a hard link, or,
// where none can be made (no hard links on the file system, a file of another user), by renaming
// it aside; a rename whose target can be kept aside neither way is refused. Held by the thread
// that renames, for as long as the renames take; an inner lock only waits for the outermost one.
class TemporaryFilesLock
{
public:
    TemporaryFilesLock();
    ~TemporaryFilesLock();
    TemporaryFilesLock(const TemporaryFilesLock&) = delete;
    TemporaryFilesLock& operator=(const TemporaryFilesLock&) = delete;

    // Keeps aside what stands at each of `targets` now, before any of them is replaced, so that
    // no rename begins that could not be taken back. Returns the index of the first target whose
    // file can be kept aside neither way (errno set; what was kept aside before it is put back by
    // TakeBack or at the lock's end), or targets.size().
    std::size_t PrepareBackups(const std::vector<std::string>& targets);

    // Takes back the renames made under this (outermost) lock now, as its end without Keep would,
    // and returns the targets that could not be put back as they stood: for the message of the
    // failed group.
    std::vector<NotPutBack> TakeBack();

    // Every file of the group is in place: the older files kept aside are removed at the end.
    void Keep() { kept_ = true; }
    // Keep, for the group of a run's outputs: an interrupt no longer ends the process but is
    // reported as having come once the outputs were in place, and no failure ends the run
    // (OutputsKept). For the outermost lock that holds from this call on, before the older files
    // go: a failed allocation while they are removed must not end a run whose outputs stand.
    void KeepAsRunOutputs();

private:
    bool kept_ = false;
    bool runOutputs_ = false;
    bool takenBack_ = false;  // its renames were taken back
};

}  // namespace Veskor::Utility
