#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Veskor::Utility {

// The lock files of the output folders: taken while a run's outputs are renamed into place, and
// checked before the run begins.

// Advisory locks on the folders of a set of outputs, taken in one order (device, inode) so that
// two runs never wait for each other's second folder. Every run takes the same lock whatever its
// rights on a folder: the folder's lock file, which needs only the rights of a writer there. It
// is removed while still held, so that no run leaves one behind; an interrupt removes it too (a
// run killed outright leaves it, and the next run takes it over).
class FolderLocks
{
public:
    // `waiting` is told the name of a lock file another process holds, before this one waits.
    FolderLocks(const std::vector<std::string>& targets, const std::function<void(const std::string&)>& waiting);
    ~FolderLocks() { Release(); }

    FolderLocks(const FolderLocks&) = delete;
    FolderLocks& operator=(const FolderLocks&) = delete;

private:
    struct Held
    {
        int folder;
        int fd;
        std::string name;
    };

    void Lock(const std::string& folder, const std::function<void(const std::string&)>& waiting);

    // Each lock file is removed while still locked, and only while the name still leads to it: a
    // run waiting for it then finds the name gone and makes a new one.
    void Release() noexcept;

    std::vector<Held> held_;
};

// Throws std::runtime_error naming the lock file of an output folder (OutputSet) that this run
// cannot lock: something other than a regular file stands at its name (a pipe, folder, device,
// socket or link), or a file this user may not open. The message says what stands there and that
// it must be removed, and by whom in a folder with the sticky bit. Checked before a run's work,
// which the commit would otherwise throw away; the lock file is neither created nor locked.
void RefuseUnusableLockFiles(const std::vector<std::string>& outputs);

}  // namespace Veskor::Utility
