#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Veskor::BAM::internal {

// A scratch file beside an output, owned by one writer: created exclusively (mode 0600,
// never through a symbolic link) after removing a stale file of the same name, and removed
// again when the owner is done or destroyed.
class TemporaryFile
{
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Removes a stale entry under `name`, then creates the file; false with errno set when
    // either fails.
    bool Create(const std::string& name);

    // Appends all bytes at the end; false with errno set on failure.
    bool Append(const void* data, std::size_t bytes);
    // Reads up to `bytes` at `offset`; returns the bytes read, fewer on failure (errno set)
    // or at the end of the file.
    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t bytes) const;
    // Closes the descriptor, keeping the file; false with errno set on failure.
    bool Close();
    // Closes and deletes the file; false with errno set when deleting fails.
    bool Remove();

    const std::string& Name() const { return name_; }
    std::uint64_t Size() const { return size_; }
    int Descriptor() const { return fd_; }

private:
    std::string name_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool exists_ = false;
};

// Removes whatever directory entry is at `name`, a symbolic link itself rather than its
// target; false with errno set when an existing entry cannot be removed.
bool RemoveStaleFile(const std::string& name);

}  // namespace Veskor::BAM::internal
