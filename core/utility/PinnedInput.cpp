/*
 * Opens an input read-only and pins the first file reached, so each later open of the same name
 * can be checked against it. The first successful Open keeps a duplicate descriptor and records
 * device, inode, size and modification time under a mutex, and later Opens compare a fresh fstat
 * with that record.
 */
#include "core/utility/PinnedInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::Utility {

PinnedInput::PinnedInput(std::string fileName) : fileName_{std::move(fileName)} {}

PinnedInput::~PinnedInput()
{
    if (kept_ >= 0) ::close(kept_);
}

int PinnedInput::Open() const
{
    const int fd = ::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat status
    {};
    if (::fstat(fd, &status) != 0) {
        // close may overwrite errno, so the fstat failure's error is put back for the caller.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    const std::lock_guard<std::mutex> lock{mutex_};
    if (kept_ < 0) {
        // Only this duplicate is kept, and the destructor closes it; the returned descriptor stays
        // the caller's to close.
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
        return fd;
    }
    // Any change of identity, size or modification time, down to the nanosecond, means a replaced
    // or rewritten file.
    if (status.st_dev != device_ || status.st_ino != inode_ || status.st_size != size_ ||
        status.st_mtim.tv_sec != modified_.tv_sec || status.st_mtim.tv_nsec != modified_.tv_nsec) {
        ::close(fd);
        throw std::runtime_error{
            ErrorText{CoreErrors::InputFile, "input was replaced or changed while this run read it:"}.File(fileName_)};
    }
    return fd;
}

int OpenInput(const std::string& fileName, const PinnedInput* pin)
{
    if (pin != nullptr) return pin->Open();
    return ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace Veskor::Utility
