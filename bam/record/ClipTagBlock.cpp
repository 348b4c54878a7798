#include "bam/record/ClipTagBlock.h"

#include <algorithm>

#include "bam/record/AuxFieldScan.h"

namespace Veskor::BAM::internal {

void SortedAuxFields(std::span<const uint8_t> block, std::vector<AuxField>& fields)
{
    fields.clear();
    std::size_t start = 0;
    while (start < block.size()) {
        const std::size_t end = NextFieldOffset(block, start, "[vkbam] BAM record ERROR: ");
        fields.push_back({static_cast<uint16_t>(block[start] << 8 | block[start + 1]), start, end});
        start = end;
    }
    std::stable_sort(fields.begin(), fields.end(),
                     [](const AuxField& a, const AuxField& b) { return a.code < b.code; });
    // Of equal names keep the last, as decoding into a map would.
    const auto last = std::unique(fields.rbegin(), fields.rend(),
                                  [](const AuxField& a, const AuxField& b) { return a.code == b.code; });
    fields.erase(fields.begin(), last.base());
}

}  // namespace Veskor::BAM::internal
