#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "bam/header/BamHeader.h"
#include "bam/record/BamRecord.h"
#include "bam/record/StitchRegions.h"

namespace Veskor::BAM {

// Whether a comes before b: smaller query start, then smaller query end. Throws the records'
// query-range errors.
bool LessByQueryStartEnd(const BamRecord& a, const BamRecord& b);

// Sorts the records as std::sort by LessByQueryStartEnd does, ties in the same order, reading each
// record's query range once rather than at every comparison. Throws the records' query-range errors.
void SortByQueryRange(std::vector<BamRecord>& records);

// A record joined from the pieces of one ZMW or one read: sequence, qualities and the per-base and
// per-pulse tags the per-base tag table has it join, of the sources in query order; per-read tags
// from the first source that has them, and the regions each source covered.
class VirtualZmwBamRecord : public BamRecord
{
public:
    // Takes the sources (at least one) and the header the record shares, sorts and stitches them.
    // Throws "[vkbam] ZMW record stitching ERROR: ..." for conflicting scrap types or low-quality
    // regions, and the errors of the sources' getters and fetchers.
    VirtualZmwBamRecord(std::vector<BamRecord> sources, BamHeader header);

    // Sorts the sources by LessByQueryStartEnd (ties in no particular order).
    void SortSources();

    // Fills the record from the sorted sources. Throws as the constructor.
    void StitchSources();

    const std::vector<BamRecord>& Sources() const noexcept { return sources_; }

    // Regions by type (the ZmwRegionType value), each list in the order it was filled.
    const std::map<int32_t, std::vector<ZmwRegion>>& Regions() const noexcept { return regions_; }

private:
    void AddRegion(const ZmwRegion& region);
    // The regions a source covered: its scrap region ("sc") and its own extent ("cx").
    void AddSourceRegions(const BamRecord& source);
    // Per-read tags the first source that has them decides: bc, bq, rq, sz (which must agree).
    void TakePerReadTags(const BamRecord& source);
    // Read group, np, sn, zm, qs, qe and the name, from the first and last sources.
    void SetPerReadTags();
    // The high-quality regions between the low-quality ones, over `length` joined bases.
    void AddHighQualityRegions(int32_t length);

    std::vector<BamRecord> sources_;
    std::map<int32_t, std::vector<ZmwRegion>> regions_;
};

}  // namespace Veskor::BAM
