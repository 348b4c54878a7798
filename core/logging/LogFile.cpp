#include "core/logging/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/FileKind.h"

namespace Veskor::Logging {
namespace {

[[noreturn]] void RefuseBlockDevice(const std::string& name)
{
    throw std::runtime_error{
        Utility::ErrorText{CoreErrors::LogFile, "the log file is a block device, which is never written:"}.File(name)};
}

// A file at the name that is no regular file and cannot be opened for writing: a socket, a pipe
// nobody reads, a device no driver serves. Said as what it is: the system's reason alone names
// none of them.
[[noreturn]] void RefuseUnopenable(const std::string& name, mode_t mode, int error)
{
    const std::string why = S_ISFIFO(mode) && error == ENXIO ? " that no program reads:" : ", which cannot be written:";
    throw std::runtime_error{
        Utility::ErrorText{CoreErrors::LogFile, "the log file is " + Utility::FileKindName(mode) + why}
            .File(name)
            .Reason(error)};
}

}  // namespace

LogFile::LogFile(const std::string& name) : name_{name}
{
    // Without O_NONBLOCK a pipe's open waits for a reader, for ever when there is none.
    fd_ = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error_ = errno;
        struct stat info
        {};
        if (error_ == ELOOP && ::lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            throw std::runtime_error{Utility::ErrorText{
                CoreErrors::LogFile, "the log file name is " + Utility::FileKindAt(name) + ", which is not followed:"}
                                         .File(name)};
        // A block device no driver serves fails as a pipe without a reader does.
        if (::stat(name.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) RefuseBlockDevice(name);
        // A folder is only a name the user got wrong: the run goes on without its log.
        if (error_ == ENXIO && ::stat(name.c_str(), &info) == 0) RefuseUnopenable(name, info.st_mode, error_);
        return;
    }
    // The program refuses a block device before the run; one may stand at the name since, and
    // appending to a disk writes at its start.
    struct stat opened
    {};
    if (::fstat(fd_, &opened) == 0 && S_ISBLK(opened.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        RefuseBlockDevice(name);
    }
    // Once open, a full pipe makes the logger wait instead of losing lines.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    StartOnALineOfItsOwn(name);
}

void LogFile::StartOnALineOfItsOwn(const std::string& name) const
{
    struct stat opened
    {};
    if (::fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size == 0) return;
    // The descriptor is open for writing only; the last byte is read through the name, from the
    // file that was opened. Where it cannot be read (a file the run may write but not read), a
    // line end is written: an empty line at worst, never a first line glued to the last.
    char last = '\0';
    const int reader = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (reader >= 0) {
        struct stat read
        {};
        const bool same = ::fstat(reader, &read) == 0 && read.st_dev == opened.st_dev && read.st_ino == opened.st_ino;
        if (!same || ::pread(reader, &last, 1, opened.st_size - 1) != 1) last = '\0';
        ::close(reader);
    }
    if (last == '\n') return;
    // A failed write shows at the logger's first line.
    [[maybe_unused]] const ssize_t written = ::write(fd_, "\n", 1);
}

LogFile::~LogFile()
{
    // Some file systems report a failed write only when the file is closed: the log's last lines
    // may be lost, and the user must learn it as of any other failed write of the log.
    if (fd_ < 0 || ::close(fd_) == 0) return;
    const std::string text =
        Utility::ErrorText{CoreErrors::LogFile, "could not write the log file, its last lines may be lost:"}
            .File(name_)
            .Reason(errno)
            .Text() +
        "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace Veskor::Logging
