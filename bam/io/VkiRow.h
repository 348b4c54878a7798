#pragma once

#include <cstdint>

namespace Veskor::BAM {

// The index values of one record, as the builder stores them.
struct VkiRow
{
    std::int32_t rgId = 0;
    std::int32_t qStart = 0;
    std::int32_t qEnd = 0;
    std::int32_t holeNumber = 0;
    float readQual = 0.0F;
    std::uint8_t ctxtFlag = 0;
    // Offset in the uncompressed BAM stream; the builder turns it into a virtual offset.
    std::uint64_t fileOffset = 0;

    std::int32_t tId = -1;
    std::uint32_t tStart = 0;
    std::uint32_t tEnd = 0;
    std::uint32_t aStart = 0;
    std::uint32_t aEnd = 0;
    std::uint8_t revStrand = 0;
    std::uint32_t nM = 0;
    std::uint32_t nMM = 0;
    std::uint8_t mapQV = 0;
    std::uint32_t nInsOps = 0;
    std::uint32_t nDelOps = 0;

    std::int16_t bcForward = -1;
    std::int16_t bcReverse = -1;
    std::int8_t bcQual = -1;
    // Whether the barcode values are real, which turns the barcode section on.
    bool hasBarcode = false;
};

}  // namespace Veskor::BAM
