#pragma once

#include <string>

namespace Veskor::Logging {

// The descriptor of a run's log file, opened for appending: lines go after what the file holds,
// which is never cut, also when the run fails at once. Owns the descriptor and closes it; a
// failed close (a write the file system reports only then) is said on standard error.
class LogFile
{
public:
    // Opens `name` for writing at its end, creating it when it is missing; the first line starts
    // on a line of its own when the file's last line has no line end, or when its last byte
    // cannot be read (a file the run may write but not read). Throws
    // std::runtime_error "[vkcore] log file ERROR: ..." naming the file and what it is
    // (Utility::FileKindAt) when the name is a symbolic link (never followed), a named pipe that
    // no program reads (opened without waiting for one), a socket or a device that cannot be
    // opened (ENXIO), or a block device (closed again unwritten). Any other failure leaves the
    // file closed, with Error() telling why.
    explicit LogFile(const std::string& name);
    ~LogFile();

    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // The open file, -1 when it could not be opened.
    int Descriptor() const { return fd_; }
    // The errno of a failed open, 0 when it opened.
    int Error() const { return error_; }

private:
    void StartOnALineOfItsOwn(const std::string& name) const;

    std::string name_;
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace Veskor::Logging
