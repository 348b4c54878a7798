/*
 * Packs and unpacks the fixed .vki header: magic in bytes 0 to 3, version in 4 to 7, sections in 8
 * and 9, read count in 10 to 13, each copied in host byte order.
 */
#include "bam/io/VkiFormat.h"

#include <algorithm>
#include <cstring>

namespace Veskor::BAM {

std::array<std::uint8_t, kVkiHeaderSize> EncodeVkiHeader(const VkiHeader& header)
{
    std::array<std::uint8_t, kVkiHeaderSize> bytes{};
    std::copy(kVkiMagic.begin(), kVkiMagic.end(), bytes.begin());
    std::memcpy(bytes.data() + 4, &header.version, 4);
    std::memcpy(bytes.data() + 8, &header.sections, 2);
    std::memcpy(bytes.data() + 10, &header.numReads, 4);
    return bytes;
}

bool DecodeVkiHeader(const std::array<std::uint8_t, kVkiHeaderSize>& bytes, VkiHeader& header)
{
    // With the wrong magic it returns false and leaves `header` unchanged.
    if (!std::equal(kVkiMagic.begin(), kVkiMagic.end(), bytes.begin())) return false;
    std::memcpy(&header.version, bytes.data() + 4, 4);
    std::memcpy(&header.sections, bytes.data() + 8, 2);
    std::memcpy(&header.numReads, bytes.data() + 10, 4);
    return true;
}

}  // namespace Veskor::BAM
