#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bam/io/VkiFormat.h"

namespace Veskor::BAM {

struct BasicData
{
    std::vector<std::int32_t> rgId;
    std::vector<std::int32_t> qStart;
    std::vector<std::int32_t> qEnd;
    std::vector<std::int32_t> holeNumber;
    std::vector<float> readQual;
    std::vector<std::uint8_t> ctxt_flag;
    std::vector<std::uint64_t> fileOffset;
};

struct MappedData
{
    std::vector<std::int32_t> tId;
    std::vector<std::uint32_t> tStart;
    std::vector<std::uint32_t> tEnd;
    std::vector<std::uint32_t> aStart;
    std::vector<std::uint32_t> aEnd;
    std::vector<std::uint8_t> revStrand;
    std::vector<std::uint32_t> nM;
    std::vector<std::uint32_t> nMM;
    std::vector<std::uint8_t> mapQV;
    std::vector<std::uint32_t> nInsOps;
    std::vector<std::uint32_t> nDelOps;
    bool hasIndelOps = true;
};

struct ReferenceEntry
{
    std::int32_t tId = 0;
    std::uint32_t beginRow = 0;
    std::uint32_t endRow = 0;
};

struct BarcodeData
{
    std::vector<std::int16_t> bc_forward;
    std::vector<std::int16_t> bc_reverse;
    std::vector<std::int8_t> bc_qual;
};

// The whole .vki index of one BAM file in memory. Every column of a section the file holds
// has numReads values; columns of absent sections are empty.
class VkiRawData
{
public:
    // Loads the named index. Throws std::runtime_error for a name not ending in ".vki", an
    // unreadable file, another format, or a file shorter than its header declares.
    explicit VkiRawData(std::string vkiFileName);

    std::string fileName;
    std::uint32_t version = kVkiVersion;
    std::uint16_t sections = ALL;
    std::uint32_t numReads = 0;
    BarcodeData barcodeData;
    MappedData mappedData;
    std::vector<ReferenceEntry> referenceData;
    BasicData basicData;

private:
    void Load();
};

}  // namespace Veskor::BAM
