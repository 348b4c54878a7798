/*
 * Opens an input the user names only when it is a regular file, and reads it through a buffered
 * stream. OpenRegularInput looks at the name with stat, opens it without blocking, judges the
 * opened descriptor with fstat, then makes it blocking again. OpenInputFile turns a found kind
 * into an exception, and InputFileStream keeps the errno of a failed open as Error().
 * InputDescriptor owns each descriptor, so every early return closes it.
 */
#include "core/runfiles/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/FileKind.h"

namespace Veskor::Utility {

InputDescriptor::~InputDescriptor()
{
    if (fd_ < 0) return;
    // Saved and put back so that a descriptor dropped after a failed call still leaves that call's
    // errno for the caller.
    const int error = errno;
    ::close(fd_);
    errno = error;
}

InputDescriptor& InputDescriptor::operator=(InputDescriptor&& other) noexcept
{
    if (this != &other) {
        // The old descriptor moves into this temporary, which closes it at the end of the block,
        // after fd_ has taken the other's.
        InputDescriptor old{fd_};
        fd_ = other.Release();
    }
    return *this;
}

int InputDescriptor::Release() noexcept { return std::exchange(fd_, -1); }

OpenedInput OpenRegularInput(const std::string& name)
{
    OpenedInput opened;
    // Looked at first, so that a device is opened (which can make it act) only when it came to
    // stand at the name after this look.
    struct stat reached
    {};
    // When stat fails (missing, not permitted), the open below still runs, so its own errno is
    // what the caller sees.
    if (::stat(name.c_str(), &reached) == 0 && !S_ISREG(reached.st_mode)) {
        opened.kind = FileKindOpened(name, reached.st_mode);
        return opened;
    }
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // A socket, a device no driver serves, a dangling link: the system's reason names none.
        if (error == ENXIO || error == ENOENT) {
            // A regular file found here now leaves the kind empty, so the open's errno stands as
            // the reason.
            const bool regular = ::stat(name.c_str(), &reached) == 0 && S_ISREG(reached.st_mode);
            if (!regular) opened.kind = FileKindAt(name);
        }
        errno = error;
        return opened;
    }
    opened.descriptor = InputDescriptor{fd};
    struct stat status
    {};
    if (::fstat(fd, &status) != 0) {
        // Dropping the descriptor closes it but keeps fstat's errno, with an empty kind.
        opened.descriptor = {};
        return opened;
    }
    if (!S_ISREG(status.st_mode)) {
        opened.descriptor = {};
        opened.kind = FileKindOpened(name, status.st_mode);
        return opened;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // When fcntl fails, the descriptor is dropped and the kind stays empty, so the caller sees a
    // failed open.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) opened.descriptor = {};
    return opened;
}

std::string NotRegularInputText(const std::string& name, const std::string& kind)
{
    return ErrorText{CoreErrors::InputFile, "input is not a regular file but " + kind + ":"}.File(name);
}

InputDescriptor OpenInputFile(const std::string& name)
{
    OpenedInput opened = OpenRegularInput(name);
    if (!opened.kind.empty()) throw std::runtime_error{NotRegularInputText(name, opened.kind)};
    return std::move(opened.descriptor);
}

namespace internal {

InputFileBuffer::InputFileBuffer(InputDescriptor descriptor) : descriptor_{std::move(descriptor)}, buffer_(64 * 1024)
{
    // An empty get area makes the first read call underflow.
    setg(buffer_.data(), buffer_.data(), buffer_.data());
}

InputFileBuffer::int_type InputFileBuffer::underflow()
{
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!descriptor_) return traits_type::eof();
    ssize_t length = 0;
    do {
        length = ::read(descriptor_.Get(), buffer_.data(), buffer_.size());
    } while (length < 0 && errno == EINTR);
    // Thrown so that the istream catches it and sets badbit.
    if (length < 0) throw std::system_error{errno, std::generic_category()};
    setg(buffer_.data(), buffer_.data(), buffer_.data() + length);
    return length == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

}  // namespace internal

struct InputFileStream::Opening
{
    InputDescriptor descriptor;
    int error = 0;
};

InputFileStream::Opening InputFileStream::Open(const std::string& name)
{
    Opening opening;
    opening.descriptor = OpenInputFile(name);
    // Taken at once, before anything else runs that could change errno.
    if (!opening.descriptor) opening.error = errno;
    return opening;
}

// Open runs first, so the errno of a failed open is saved before any base is built.
InputFileStream::InputFileStream(const std::string& name) : InputFileStream{Open(name)} {}

InputFileStream::InputFileStream(Opening&& opening) : InputFileStream{std::move(opening.descriptor)}
{
    error_ = opening.error;
}

InputFileStream::InputFileStream(InputDescriptor descriptor)
    : internal::InputFileBufferHolder{std::move(descriptor)}
    , std::istream{&buffer}
{
    // With no descriptor, the stream fails before its first read.
    if (!buffer.HasDescriptor()) setstate(std::ios::failbit);
}

}  // namespace Veskor::Utility
