/*
 * Builds staging names by swapping the last ".tmp-" mark for ".new-" (same length, so
 * "out.tmp-12-3" becomes "out.new-12-3"), and renames a staged file into place only where no entry
 * stands.
 */
#include "core/runfiles/StagedNames.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

namespace Veskor::Utility {

std::string StagingName(const std::string& temporaryName)
{
    std::string staging = temporaryName;
    const std::size_t mark = staging.rfind(".tmp-");
    if (mark != std::string::npos) staging.replace(mark, 5, ".new-");
    return staging;
}

bool RenameWithoutReplacing(const std::string& staging, const std::string& name) noexcept
{
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only EINVAL or ENOSYS (no RENAME_NOREPLACE here) falls back to an lstat check, which also
    // catches a link, and then a plain rename.
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat taken
    {};
    if (::lstat(name.c_str(), &taken) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(staging.c_str(), name.c_str()) == 0;
}

}  // namespace Veskor::Utility
