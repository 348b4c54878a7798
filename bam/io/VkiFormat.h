#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace Veskor::BAM {

// The .vki columns are stored in host order and read back by bulk copies.
static_assert(std::endian::native == std::endian::little, "the .vki reader and writer assume a little-endian host");

// Section bits of a .vki header; BASIC (0) means the basic section only.
enum VkiSection : std::uint16_t
{
    BASIC = 0,
    MAPPED = 1,
    REFERENCE = 2,
    BARCODE = 4,
    ALL = 7,
};

inline constexpr std::array<std::uint8_t, 4> kVkiMagic{'V', 'K', 'I', 0x01};
// The version this system writes; older files lack the two indel columns.
inline constexpr std::uint32_t kVkiVersion = 0x00040000;
inline constexpr std::size_t kVkiHeaderSize = 32;

// Bytes per row of each section, as stored in the file.
inline constexpr std::uint64_t kVkiBasicRowBytes = 4 * 4 + 4 + 1 + 8;
inline constexpr std::uint64_t kVkiMappedRowBytesWithoutIndels = 4 + 4 * 4 + 1 + 4 + 4 + 1;
inline constexpr std::uint64_t kVkiIndelRowBytes = 4 + 4;
inline constexpr std::uint64_t kVkiBarcodeRowBytes = 2 + 2 + 1;
inline constexpr std::uint64_t kVkiReferenceEntryBytes = 3 * 4;

struct VkiHeader
{
    std::uint32_t version = kVkiVersion;
    std::uint16_t sections = ALL;
    std::uint32_t numReads = 0;
};

// The 32 header bytes: magic, version, sections, row count, zero padding.
std::array<std::uint8_t, kVkiHeaderSize> EncodeVkiHeader(const VkiHeader& header);

// Fields of 32 header bytes; false when the magic does not match.
bool DecodeVkiHeader(const std::array<std::uint8_t, kVkiHeaderSize>& bytes, VkiHeader& header);

}  // namespace Veskor::BAM
