#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bam/io/VkiFormat.h"
#include "core/runfiles/PinnedInput.h"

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

// The columns of the basic section, one bit each, for loads that keep only some of them.
enum VkiBasicColumns : std::uint8_t
{
    VKI_RG_ID = 1,
    VKI_Q_START = 2,
    VKI_Q_END = 4,
    VKI_HOLE_NUMBER = 8,
    VKI_READ_QUAL = 16,
    VKI_CTXT_FLAG = 32,
    VKI_FILE_OFFSET = 64,
    VKI_ALL_BASIC = 127,
};

// The .vki index of one BAM file in memory. Every kept column of a section the file holds has
// numReads values; columns of absent sections, and columns a load did not keep, are empty.
class VkiRawData
{
public:
    // Loads the named index; with `basicColumns`, only those columns of the basic section (the
    // rest of the file is read past, and checked, all the same). Throws std::runtime_error for a
    // name not ending in ".vki", an unreadable file, another format, or a file shorter than its
    // header declares.
    explicit VkiRawData(std::string vkiFileName, std::uint8_t basicColumns = VKI_ALL_BASIC);
    // The same for the index of `pin`, opened through it. Throws as above, and the pin's error.
    explicit VkiRawData(const Utility::PinnedInput& pin, std::uint8_t basicColumns = VKI_ALL_BASIC);

    // The `basicColumns` of the rows `rows` (ascending) alone, value i of a column belonging to
    // rows[i]: read in one pass that never holds a whole column. Throws as the constructor does,
    // and std::out_of_range for a row outside the index.
    static BasicData LoadRows(std::string vkiFileName, std::uint8_t basicColumns, std::span<const std::uint64_t> rows);

    std::string fileName;
    std::uint32_t version = kVkiVersion;
    std::uint16_t sections = ALL;
    std::uint32_t numReads = 0;
    BarcodeData barcodeData;
    MappedData mappedData;
    std::vector<ReferenceEntry> referenceData;
    BasicData basicData;

private:
    VkiRawData(std::string vkiFileName, const Utility::PinnedInput* pin, std::uint8_t basicColumns,
               const std::span<const std::uint64_t>* rows);
    void Load(const Utility::PinnedInput* pin, std::uint8_t basicColumns, const std::span<const std::uint64_t>* rows);
};

}  // namespace Veskor::BAM
