#include "bam/io/GziIndex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "bam/io/IndexExceptions.h"

namespace Veskor::BAM {
namespace {

class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const std::string& name) : fd_{::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)} {}
    ~ReadOnlyFile()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    bool Size(std::uint64_t& size) const
    {
        struct stat info
        {};
        if (::fstat(fd_, &info) != 0) return false;
        size = static_cast<std::uint64_t>(info.st_size);
        return true;
    }

    bool ReadAll(void* data, std::size_t bytes)
    {
        auto* next = static_cast<char*>(data);
        while (bytes > 0) {
            const ssize_t got = ::read(fd_, next, bytes);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            next += got;
            bytes -= static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    int fd_;
};

}  // namespace

std::vector<GziEntry> LoadGziIndex(const std::string& bamFileName)
{
    const std::string gziFileName = bamFileName + ".gzi";
    errno = 0;
    ReadOnlyFile file{gziFileName};
    if (!file.IsOpen()) throw IndexedBamWriterException{gziFileName, "could not open *.gzi file"};

    std::uint64_t count = 0;
    std::uint64_t fileSize = 0;
    if (!file.ReadAll(&count, sizeof(count)) || !file.Size(fileSize)) {
        throw IndexedBamWriterException{gziFileName, "could not read from *.gzi file"};
    }
    // Checked before reserving, so a corrupt count cannot ask for a huge allocation.
    if (count > (fileSize - sizeof(count)) / sizeof(GziEntry) || fileSize != sizeof(count) + count * sizeof(GziEntry)) {
        errno = 0;
        throw IndexedBamWriterException{gziFileName, "size does not match its block count"};
    }
    std::vector<GziEntry> entries(count);
    if (count > 0 && !file.ReadAll(entries.data(), count * sizeof(GziEntry))) {
        throw IndexedBamWriterException{gziFileName, "could not read from *.gzi file"};
    }
    return entries;
}

VirtualOffsetMapper::VirtualOffsetMapper(std::vector<GziEntry> blocks) : blocks_{std::move(blocks)}
{
    blocks_.push_back(GziEntry{0, 0});
    std::sort(blocks_.begin(), blocks_.end(),
              [](const GziEntry& a, const GziEntry& b) { return a.uncompressed < b.uncompressed; });
}

std::uint64_t VirtualOffsetMapper::Map(std::uint64_t uncompressed)
{
    while (block_ + 1 < blocks_.size() && uncompressed >= blocks_[block_ + 1].uncompressed) {
        ++block_;
    }
    const GziEntry& block = blocks_[block_];
    return (block.compressed << 16) | (uncompressed - block.uncompressed);
}

}  // namespace Veskor::BAM
