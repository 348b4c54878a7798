/*
 * Checks BGZF files already on disk through a descriptor, reading with pread so the descriptor's
 * position is left alone. BgzfBlockSize parses one 18-byte header and underlies both checks.
 * OffsetMissesBgzfData reads only the header and size word of the block a virtual offset names.
 * BgzfNotWholeReason walks every block from the start and inflates each. Both use
 * EndsInEndOfFileBlock to tell a file cut short from a whole one.
 */
#include "bam/io/BgzfBlockHeader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "bam/io/BgzfBlockCompressor.h"

namespace Veskor::BAM::internal {
namespace {

// The most a BGZF block inflates to.
constexpr std::uint64_t kMaxInflated = 65536;

// Whether the file open on `fd` ends in its end-of-file block: it was not cut short.
bool EndsInEndOfFileBlock(int fd)
{
    struct stat status
    {};
    // A file shorter than the 28-byte end-of-file member cannot end in one.
    if (::fstat(fd, &status) != 0 || status.st_size < static_cast<off_t>(kBgzfEndOfFile.size())) return false;
    char tail[kBgzfEndOfFile.size()];
    const auto size = static_cast<ssize_t>(sizeof(tail));
    return ::pread(fd, tail, sizeof(tail), status.st_size - size) == size &&
           std::string_view{tail, sizeof(tail)} == kBgzfEndOfFile;
}

// Whether the block `block` (all of it) inflates to the size and checksum of its footer.
bool Inflates(std::vector<std::uint8_t>& block, std::vector<std::uint8_t>& inflated)
{
    // The footer is the block's last 8 bytes: the CRC32 at its start, the uncompressed size at
    // footer + 4.
    const std::uint8_t* footer = block.data() + block.size() - kBgzfFooterBytes;
    const std::uint64_t size = ReadLittleEndian(footer + 4, 4);
    // A stated size above 65536 fails here, before any buffer is sized from it.
    if (size > kMaxInflated) return false;
    inflated.resize(size + 1);
    inflate_state state{};
    isal_inflate_init(&state);
    state.next_in = block.data() + kBgzfHeaderBytes;
    state.avail_in = static_cast<std::uint32_t>(block.size() - kBgzfHeaderBytes - kBgzfFooterBytes);
    state.next_out = inflated.data();
    state.avail_out = static_cast<std::uint32_t>(inflated.size());
    // The deflate data is raw, with no gzip header for igzip to parse; this flag still has it
    // compute the gzip CRC32 into state.crc for the footer check.
    state.crc_flag = ISAL_GZIP_NO_HDR;
    return isal_inflate_stateless(&state) == ISAL_DECOMP_OK && state.total_out == size &&
           state.crc == ReadLittleEndian(footer, 4);
}

}  // namespace

std::uint64_t ReadLittleEndian(const std::uint8_t* bytes, int count)
{
    std::uint64_t value = 0;
    // Reads from the last byte down, so {0x34, 0x12} with count 2 gives 0x1234.
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

std::uint64_t BgzfBlockSize(const std::uint8_t* header)
{
    // Gzip magic 31 139, method 8, the FEXTRA flag, an extra field of 6 bytes, and in it the
    // subfield "BC" of length 2.
    const bool isBgzf = header[0] == 31 && header[1] == 139 && header[2] == 8 && (header[3] & 4) != 0 &&
                        ReadLittleEndian(header + 10, 2) == 6 && header[12] == 'B' && header[13] == 'C' &&
                        ReadLittleEndian(header + 14, 2) == 2;
    // The header's BSIZE field holds the block size less one.
    return isBgzf ? ReadLittleEndian(header + 16, 2) + 1 : 0;
}

bool OffsetMissesBgzfData(int fd, std::uint64_t virtualOffset)
{
    // The upper 48 bits give the block's file offset, the lower 16 the position in its
    // uncompressed data: (1000 << 16) | 50 is byte 50 of the block at file byte 1000.
    const auto start = static_cast<off_t>(virtualOffset >> 16);
    const std::uint64_t within = virtualOffset & 0xffff;
    std::uint8_t header[kBgzfHeaderBytes];
    const ssize_t got = ::pread(fd, header, sizeof(header), start);
    if (got < 0) return false;
    // Past the end of a file that was not cut short no data can be.
    if (got != static_cast<ssize_t>(sizeof(header))) return EndsInEndOfFileBlock(fd);
    const std::uint64_t blockSize = BgzfBlockSize(header);
    // Also catches the 0 that BgzfBlockSize returns for bytes that open no block.
    if (blockSize < kBgzfHeaderBytes + kBgzfFooterBytes) return true;
    std::uint8_t size[4];
    const ssize_t gotSize = ::pread(fd, size, sizeof(size), start + static_cast<off_t>(blockSize) - 4);
    if (gotSize < 0) return false;
    if (gotSize != static_cast<ssize_t>(sizeof(size))) return EndsInEndOfFileBlock(fd);
    // An offset may stand at the very end of a block: the next record begins in the next one.
    return within > ReadLittleEndian(size, 4);
}

std::optional<std::string> BgzfNotWholeReason(int fd)
{
    struct stat status
    {};
    if (::fstat(fd, &status) != 0) return "could not read the file: " + std::string{std::strerror(errno)};
    const auto fileSize = static_cast<std::uint64_t>(status.st_size);
    const std::string truncated = ", file is probably truncated";
    std::vector<std::uint8_t> block;
    std::vector<std::uint8_t> inflated;
    std::uint64_t blockSize = 0;
    // Each block is checked to end within the file before offset moves past it, so the loop stops
    // exactly at fileSize.
    for (std::uint64_t offset = 0; offset < fileSize; offset += blockSize) {
        const std::string where = " at offset " + std::to_string(offset);
        std::uint8_t header[kBgzfHeaderBytes];
        if (fileSize - offset < sizeof(header)) return "incomplete BGZF block header" + where + truncated;
        if (::pread(fd, header, sizeof(header), static_cast<off_t>(offset)) != static_cast<ssize_t>(sizeof(header)))
            return "could not read the file" + where;
        blockSize = BgzfBlockSize(header);
        if (blockSize < kBgzfHeaderBytes + kBgzfFooterBytes) return "no BGZF block" + where;
        if (blockSize > fileSize - offset) return "incomplete BGZF block" + where + truncated;
        block.resize(blockSize);
        if (::pread(fd, block.data(), blockSize, static_cast<off_t>(offset)) != static_cast<ssize_t>(blockSize))
            return "could not read the file" + where;
        if (!Inflates(block, inflated))
            return "BGZF block" + where + " does not inflate to the size and checksum it states";
    }
    // The end-of-file member passes the loop like any block, since it inflates to zero bytes; this
    // catches a chain that ends on an ordinary block.
    if (!EndsInEndOfFileBlock(fd)) return "missing end-of-file block" + truncated;
    return std::nullopt;
}

}  // namespace Veskor::BAM::internal
