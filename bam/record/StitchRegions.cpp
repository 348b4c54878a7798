/*
 * Maps scrap "sc" characters to region types and derives a stitched record's high-quality regions
 * as the stretches left between its low-quality regions. Each high-quality region carries default
 * context, barcode and score values.
 */
#include "bam/record/StitchRegions.h"

#include <stdexcept>

#include "bam/header/BamErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::BAM {

ZmwRegionType ScrapRegionType(uint8_t scrapCharacter) noexcept
{
    switch (scrapCharacter) {
        case 'A': return ZmwRegionType::ADAPTER;
        case 'B': return ZmwRegionType::BARCODE;
        case 'H': return ZmwRegionType::HQREGION;
        case 'F': return ZmwRegionType::FILTERED;
        case 'L': return ZmwRegionType::LQREGION;
        default: return ZmwRegionType::UNKNOWN;
    }
}

std::vector<ZmwRegion> HighQualityRegions(const std::vector<ZmwRegion>& lowQualityRegions, int32_t length)
{
    const auto hq = [](int32_t begin, int32_t end) {
        return ZmwRegion{ZmwRegionType::HQREGION, begin, end, 0, -1, -1, 0};
    };
    // With no low-quality regions, the whole record is one HQ region; for example, length 500
    // gives [0,500).
    if (lowQualityRegions.empty()) return {hq(0, length)};
    if (lowQualityRegions.size() == 1) {
        const ZmwRegion& lq = lowQualityRegions.front();
        // A single low-quality region at the start leaves the rest as HQ; for example, LQ [0,100)
        // with length 500 gives [100,500).
        if (lq.begin == 0) return {hq(lq.end, length)};
        if (lq.end == length) return {hq(0, lq.begin)};
        throw std::runtime_error{Utility::ErrorText{BamErrors::ZmwRecordStitching, "unknown HQREGION"}};
    }
    std::vector<ZmwRegion> result;
    int32_t position = 0;
    for (const ZmwRegion& lq : lowQualityRegions) {
        // A gap becomes an HQ region only when it is positive; for example, LQ regions [0,50) and
        // [200,300) give [50,200).
        if (lq.begin - position > 0) result.push_back(hq(position, lq.begin));
        position = lq.end;
    }
    return result;
}

}  // namespace Veskor::BAM
