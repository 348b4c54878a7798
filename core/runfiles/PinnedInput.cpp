/*
 * The first successful Open keeps a duplicate descriptor and records the file's device, inode,
 * size, modification time and change time. Each later Open reopens the file by name and throws
 * when any of these differ. The kept descriptor holds the file until destruction. A mutex guards
 * the recording against concurrent Opens.
 */
#include "core/runfiles/PinnedInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "core/runfiles/InputFile.h"
#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/ResourceLimits.h"

namespace Veskor::Utility {

PinnedInput::PinnedInput(std::string fileName) : fileName_{std::move(fileName)} {}

PinnedInput::~PinnedInput()
{
    if (kept_ >= 0) ::close(kept_);
}

int PinnedInput::Open() const
{
    const int fd = OpenInputFile(fileName_).Release();
    if (fd < 0) return -1;
    struct stat status
    {};
    // errno from fstat is saved across close, so the caller sees the reason for the failure and
    // not the result of the close.
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    const std::lock_guard<std::mutex> lock{mutex_};
    if (kept_ < 0) {
        // The duplicate is kept for the object's lifetime, while fd goes to the caller, who must
        // close it.
        kept_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (kept_ < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        device_ = status.st_dev;
        inode_ = status.st_ino;
        size_ = status.st_size;
        modified_ = status.st_mtim;
        changed_ = status.st_ctim;
        return fd;
    }
    // A file rewritten in place at the same size can have its modification time set back; its
    // change time cannot be.
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    // The file must match on all five values; on a mismatch the new descriptor is closed before
    // the throw, so nothing leaks.
    if (status.st_dev != device_ || status.st_ino != inode_ || status.st_size != size_ ||
        !same(status.st_mtim, modified_) || !same(status.st_ctim, changed_)) {
        ::close(fd);
        throw std::runtime_error{
            ErrorText{CoreErrors::InputFile, "input was replaced or changed while this run read it:"}.File(fileName_)};
    }
    return fd;
}

int OpenInput(const std::string& fileName, const PinnedInput* pin)
{
    const int fd = pin != nullptr ? pin->Open() : OpenInputFile(fileName).Release();
    // A failed open goes to ThrowIfMemoryExhausted with its errno; if that returns, -1 is returned
    // to the caller.
    if (fd < 0) ThrowIfMemoryExhausted(errno);
    return fd;
}

}  // namespace Veskor::Utility
