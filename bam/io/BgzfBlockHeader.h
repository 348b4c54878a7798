#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Veskor::BAM::internal {

// Bytes of a BGZF block's header, and of its footer (CRC and uncompressed size).
constexpr std::uint64_t kBgzfHeaderBytes = 18;
constexpr std::uint64_t kBgzfFooterBytes = 8;

std::uint64_t ReadLittleEndian(const std::uint8_t* bytes, int count);

// The size of the block whose header `header` (kBgzfHeaderBytes) is, all of it; 0 when the bytes
// open no BGZF block.
std::uint64_t BgzfBlockSize(const std::uint8_t* header);

// Whether the virtual offset `virtualOffset` points where no data of the BGZF file open on `fd`
// can be: bytes that open no block, past the end of the block there, or past the end of a file
// that ends in its end-of-file block. False when a file cut short ends before it, or when the
// file cannot be read there: that is the file's own fault, not the offset's.
bool OffsetMissesBgzfData(int fd, std::uint64_t virtualOffset);

// Why the BGZF file open on `fd` is not whole, or nothing when it is. Whole is a chain of blocks
// from its start to the end-of-file block that ends it, each inflating to the size and checksum
// its footer states. Reads the whole file: for errors, where a file and its index disagree.
std::optional<std::string> BgzfNotWholeReason(int fd);

}  // namespace Veskor::BAM::internal
