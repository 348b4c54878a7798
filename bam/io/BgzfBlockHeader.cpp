#include "bam/io/BgzfBlockHeader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "bam/io/BgzfBlockCompressor.h"

namespace Veskor::BAM::internal {
namespace {

// Whether the file open on `fd` ends in its end-of-file block: it was not cut short.
bool EndsInEndOfFileBlock(int fd)
{
    struct stat status
    {};
    if (::fstat(fd, &status) != 0 || status.st_size < static_cast<off_t>(kBgzfEndOfFile.size())) return false;
    char tail[kBgzfEndOfFile.size()];
    const auto size = static_cast<ssize_t>(sizeof(tail));
    return ::pread(fd, tail, sizeof(tail), status.st_size - size) == size &&
           std::string_view{tail, sizeof(tail)} == kBgzfEndOfFile;
}

}  // namespace

std::uint64_t ReadLittleEndian(const std::uint8_t* bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

std::uint64_t BgzfBlockSize(const std::uint8_t* header)
{
    const bool isBgzf = header[0] == 31 && header[1] == 139 && header[2] == 8 && (header[3] & 4) != 0 &&
                        ReadLittleEndian(header + 10, 2) == 6 && header[12] == 'B' && header[13] == 'C' &&
                        ReadLittleEndian(header + 14, 2) == 2;
    return isBgzf ? ReadLittleEndian(header + 16, 2) + 1 : 0;
}

bool OffsetMissesBgzfData(int fd, std::uint64_t virtualOffset)
{
    const auto start = static_cast<off_t>(virtualOffset >> 16);
    const std::uint64_t within = virtualOffset & 0xffff;
    std::uint8_t header[kBgzfHeaderBytes];
    const ssize_t got = ::pread(fd, header, sizeof(header), start);
    if (got < 0) return false;
    // Past the end of a file that was not cut short no data can be.
    if (got != static_cast<ssize_t>(sizeof(header))) return EndsInEndOfFileBlock(fd);
    const std::uint64_t blockSize = BgzfBlockSize(header);
    if (blockSize < kBgzfHeaderBytes + kBgzfFooterBytes) return true;
    std::uint8_t size[4];
    const ssize_t gotSize = ::pread(fd, size, sizeof(size), start + static_cast<off_t>(blockSize) - 4);
    if (gotSize < 0) return false;
    if (gotSize != static_cast<ssize_t>(sizeof(size))) return EndsInEndOfFileBlock(fd);
    // An offset may stand at the very end of a block: the next record begins in the next one.
    return within > ReadLittleEndian(size, 4);
}

}  // namespace Veskor::BAM::internal
