#pragma once

#include <cstdint>
#include <vector>

namespace Veskor::BAM {

// Kind of a region of a stitched ZMW record, stored as its character code.
enum class ZmwRegionType : int32_t
{
    UNKNOWN = 0,
    ADAPTER = 'A',
    BARCODE = 'B',
    FILTERED = 'F',
    HQREGION = 'H',
    LQREGION = 'L',
    SOURCE = 'S',
};

// One region of a stitched record: right-open query positions and what was known of it.
struct ZmwRegion
{
    ZmwRegionType type = ZmwRegionType::UNKNOWN;
    int32_t begin = 0;
    int32_t end = 0;
    int32_t localContextFlags = 0;
    int32_t barcodeLeft = -1;
    int32_t barcodeRight = -1;
    int32_t score = 0;

    friend bool operator==(const ZmwRegion&, const ZmwRegion&) = default;
};

// The region type of a scrap record's "sc" character; UNKNOWN for a character outside the table.
ZmwRegionType ScrapRegionType(uint8_t scrapCharacter) noexcept;

// The high-quality regions of a stitched record of `length` bases: the stretches between its
// low-quality regions (in order). Throws std::runtime_error when a single low-quality region
// touches neither end of the record.
std::vector<ZmwRegion> HighQualityRegions(const std::vector<ZmwRegion>& lowQualityRegions, int32_t length);

}  // namespace Veskor::BAM
