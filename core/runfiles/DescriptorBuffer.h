#pragma once

#include <streambuf>
#include <string_view>
#include <vector>

namespace Veskor::Utility {

// Writing to a descriptor someone else owns: all of some bytes at once, or through a stream.

// A stream buffer that writes to a descriptor it does not own. A failed write fails the stream
// (badbit) and keeps its errno for Error(). What a flush has not written is dropped on
// destruction, as the descriptor may be closed by then.
class DescriptorBuffer : public std::streambuf
{
public:
    explicit DescriptorBuffer(int fd);
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

    // The errno of the first failed write, 0 when none failed.
    int Error() const { return error_; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool Drain();

    int fd_;
    int error_ = 0;
    std::vector<char> buffer_;
};

// Writes all of `bytes` to the descriptor `fd`, again after an interrupted or short write; false
// with errno set when a write fails (ENOSPC when one writes nothing).
bool WriteAllTo(int fd, std::string_view bytes) noexcept;

}  // namespace Veskor::Utility
