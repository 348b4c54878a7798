/*
 * Creates, fills, reads and removes one scratch file through a raw descriptor. Create drops any
 * earlier file, then gets a new name and descriptor from the run's temporary-file registry. Append
 * writes with pwrite at the tracked size, so writes never depend on the descriptor's position, and
 * ReadAt reads back with pread at given offsets. Close ends the descriptor; Remove closes it too,
 * then deletes the entry. `exists_` records whether a name still waits for removal.
 */
#include "bam/io/TemporaryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "core/runfiles/TemporaryFiles.h"

namespace Veskor::BAM::internal {

TemporaryFile::~TemporaryFile()
{
    // Remove may change errno; restoring it keeps a caller's error reason intact when destruction
    // runs during unwinding.
    const int savedErrno = errno;
    Remove();
    errno = savedErrno;
}

bool TemporaryFile::Create(const std::string& output, const std::string& suffix)
{
    // A second Create would otherwise leave the first file behind.
    Remove();
    output_ = output;
    size_ = 0;
    Utility::CreatedTemporaryFile created = Utility::CreateTemporaryFile(output + suffix, O_RDWR, 0600);
    name_ = std::move(created.name);
    fd_ = created.fd;
    exists_ = fd_ >= 0;
    return exists_;
}

bool TemporaryFile::Append(const void* data, std::size_t bytes)
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    const auto* next = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t written = ::pwrite(fd_, next, bytes, static_cast<off_t>(size_));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A zero-byte write would loop forever; it is reported as a full device.
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        next += written;
        bytes -= static_cast<std::size_t>(written);
        size_ += static_cast<std::uint64_t>(written);
    }
    return true;
}

std::size_t TemporaryFile::ReadAt(std::uint64_t offset, void* data, std::size_t bytes) const
{
    auto* next = static_cast<char*>(data);
    std::size_t total = 0;
    while (total < bytes) {
        const ssize_t got = ::pread(fd_, next + total, bytes - total, static_cast<off_t>(offset + total));
        if (got < 0 && errno == EINTR) continue;
        // Zero means end of file: the short count tells the caller.
        if (got <= 0) break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

bool TemporaryFile::Close()
{
    if (fd_ < 0) return true;
    const int fd = fd_;
    // Cleared before close, so a failed close is not retried on the same number.
    fd_ = -1;
    return ::close(fd) == 0;
}

bool TemporaryFile::Remove()
{
    // A failed close is no failed removal: the owner that needs the file's writes checks Close.
    Close();
    if (!exists_) return true;
    // Cleared first, so the destructor does not try again after a failure.
    exists_ = false;
    if (Utility::RemoveTemporaryFile(name_)) return true;
    const int error = errno;
    struct stat entry
    {};
    // The entry is gone anyway, so this counts as removed.
    if (::lstat(name_.c_str(), &entry) != 0 && errno == ENOENT) return true;  // gone all the same
    errno = error;
    return false;
}

}  // namespace Veskor::BAM::internal
