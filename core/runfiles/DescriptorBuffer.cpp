/*
 * Writes bytes to a descriptor. WriteAllTo loops over partial writes, and DescriptorBuffer gathers
 * stream output in a 64 KiB put area (1 << 16 bytes). It empties that area through Drain on
 * overflow and on sync.
 */
#include "core/runfiles/DescriptorBuffer.h"

#include <cerrno>

#include <unistd.h>

namespace Veskor::Utility {

bool WriteAllTo(int fd, std::string_view bytes) noexcept
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // A write interrupted by a signal is retried.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write that stores nothing would loop for ever, so it fails with ENOSPC.
            if (written == 0) errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

DescriptorBuffer::DescriptorBuffer(int fd) : fd_{fd}, buffer_(std::size_t{1} << 16)
{
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool DescriptorBuffer::Drain()
{
    const char* next = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    // The put area is reset before the error check, so bytes that cannot be written are dropped.
    // The buffer is reused either way.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (error_ != 0) return false;
    if (WriteAllTo(fd_, {next, left})) return true;
    error_ = errno;
    return false;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c)
{
    if (!Drain()) return traits_type::eof();
    // An eof argument only asks for a flush.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int DescriptorBuffer::sync() { return Drain() ? 0 : -1; }

}  // namespace Veskor::Utility
