#pragma once

#include <istream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace Veskor::Utility {

// The one way a file a user names is opened for reading. What stands at the name is looked at
// first (a device is not opened); the open never blocks (a named pipe's would wait for a writer for
// ever, and one may come to stand at the name after every look), never makes a terminal the
// controlling one and is closed on exec; then the descriptor itself is looked at, so what is
// judged is what was opened. Only a regular file is read.

// A descriptor that its holder owns and closes.
class InputDescriptor
{
public:
    InputDescriptor() noexcept = default;
    explicit InputDescriptor(int fd) noexcept : fd_{fd} {}
    ~InputDescriptor();
    InputDescriptor(InputDescriptor&& other) noexcept : fd_{other.Release()} {}
    InputDescriptor& operator=(InputDescriptor&& other) noexcept;
    InputDescriptor(const InputDescriptor&) = delete;
    InputDescriptor& operator=(const InputDescriptor&) = delete;

    int Get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // Hands the descriptor over: the caller closes it. Keeps errno.
    int Release() noexcept;

private:
    int fd_ = -1;
};

// What opening a name for reading found: the descriptor (blocking again) of a regular file;
// otherwise none, and either the kind of what stands at the name (Utility::FileKindAt's words:
// "a named pipe (FIFO)", "a symbolic link to a socket", "a dangling symbolic link") or, when
// nothing could be opened, an empty kind with errno set.
struct OpenedInput
{
    InputDescriptor descriptor;
    std::string kind;
};

// Opens `name` for reading when it is a regular file or a link to one. Throws nothing but
// std::bad_alloc.
OpenedInput OpenRegularInput(const std::string& name);

// "[vkcore] input file ERROR: input is not a regular file but KIND:" naming `name`: the refusal
// of an input that is a folder, pipe, socket, device or dangling link, before a run or at an open.
std::string NotRegularInputText(const std::string& name, const std::string& kind);

// The descriptor of the input `name`, or an empty one with errno set when it cannot be opened
// (missing, not permitted), for the caller's own message. Throws std::runtime_error with
// NotRegularInputText when anything but a regular file stands at the name.
InputDescriptor OpenInputFile(const std::string& name);

namespace internal {

// Reads the descriptor it owns; a failed read throws, which its stream takes as badbit.
class InputFileBuffer : public std::streambuf
{
public:
    explicit InputFileBuffer(InputDescriptor descriptor);
    bool HasDescriptor() const noexcept { return static_cast<bool>(descriptor_); }

protected:
    int_type underflow() override;

private:
    InputDescriptor descriptor_;
    std::vector<char> buffer_;
};

// Made before the stream that reads it.
struct InputFileBufferHolder
{
    explicit InputFileBufferHolder(InputDescriptor descriptor) : buffer{std::move(descriptor)} {}
    InputFileBuffer buffer;
};

}  // namespace internal

// An input read as a stream through its descriptor; failed from the start when it has none.
class InputFileStream : private internal::InputFileBufferHolder, public std::istream
{
public:
    // The input `name`, opened by OpenInputFile (which throws what it throws); Error() is the
    // errno of a failed open.
    explicit InputFileStream(const std::string& name);
    explicit InputFileStream(InputDescriptor descriptor);
    InputFileStream(InputFileStream&&) = delete;

    // The errno of a failed open; 0 when it opened.
    int Error() const noexcept { return error_; }

private:
    struct Opening;
    static Opening Open(const std::string& name);
    explicit InputFileStream(Opening&& opening);

    int error_ = 0;
};

}  // namespace Veskor::Utility
