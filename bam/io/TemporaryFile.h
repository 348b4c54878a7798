#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Veskor::BAM::internal {

// A scratch file beside an output, owned by one writer: created exclusively as
// "<output><suffix>.tmp-<pid>-<n>" (mode 0600, never through a symbolic link, never over an
// existing entry, registered with the run's temporary files), and removed again when the owner
// is done or destroyed.
class TemporaryFile
{
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates the file for `output`; false with errno set when it cannot.
    bool Create(const std::string& output, const std::string& suffix);

    // Appends all bytes at the end; false with errno set on failure.
    bool Append(const void* data, std::size_t bytes);
    // Reads up to `bytes` at `offset`; returns the bytes read, fewer on failure (errno set)
    // or at the end of the file.
    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t bytes) const;
    // Closes the descriptor, keeping the file; false with errno set on failure (a write the
    // file system reports only now failed). Later calls return true.
    bool Close();
    // Closes and deletes the file; false with errno set only when the file stays (a failed close
    // is Close's to report).
    bool Remove();

    const std::string& Name() const { return name_; }
    // The output the file serves, the name errors give.
    const std::string& Output() const { return output_; }
    std::uint64_t Size() const { return size_; }
    int Descriptor() const { return fd_; }

private:
    std::string output_;
    std::string name_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool exists_ = false;
};

}  // namespace Veskor::BAM::internal
