/*
 * Names a file's kind in words for messages. The name can come from a stat mode, from what lstat
 * and stat find at a name, or from an opened file's mode, where the name is looked at only to tell
 * whether it is a link.
 */
#include "core/utility/FileKind.h"

#include <sys/stat.h>

namespace Veskor::Utility {

std::string FileKindName(mode_t mode)
{
    // S_IFMT keeps only the type bits, so the permission bits never change the name.
    switch (mode & S_IFMT) {
        case S_IFREG: return "a regular file";
        case S_IFDIR: return "a folder";
        case S_IFIFO: return "a named pipe (FIFO)";
        case S_IFSOCK: return "a socket";
        case S_IFCHR: return "a character device";
        case S_IFBLK: return "a block device";
        case S_IFLNK: return "a symbolic link";
        default: return "a file of an unknown kind";
    }
}

std::string FileKindAt(const std::string& name)
{
    struct stat entry
    {};
    // Empty when lstat fails, whatever errno says.
    if (::lstat(name.c_str(), &entry) != 0) return {};
    if (!S_ISLNK(entry.st_mode)) return FileKindName(entry.st_mode);
    struct stat target
    {};
    // A chain of links is named by where it ends.
    if (::stat(name.c_str(), &target) != 0) return "a dangling symbolic link";
    return "a symbolic link to " + FileKindName(target.st_mode);
}

std::string FileKindOpened(const std::string& name, mode_t mode)
{
    struct stat entry
    {};
    const bool link = ::lstat(name.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
    return (link ? "a symbolic link to " : "") + FileKindName(mode);
}

}  // namespace Veskor::Utility
