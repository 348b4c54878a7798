#include "bam/record/ClipTagBlock.h"

#include <algorithm>

#include "bam/record/AuxFieldScan.h"

namespace Veskor::BAM::internal {

void SortedAuxFields(std::span<const uint8_t> block, std::span<const int32_t> typeOffsets,
                     std::vector<AuxField>& fields)
{
    fields.clear();
    if (typeOffsets.empty()) {
        std::size_t start = 0;
        while (start < block.size()) {
            const std::size_t end = NextFieldOffset(block, start, "[vkbam] BAM record ERROR: ");
            fields.push_back({static_cast<uint16_t>(block[start] << 8 | block[start + 1]), start, end});
            start = end;
        }
    } else {
        for (std::size_t i = 0; i < typeOffsets.size(); ++i) {
            const auto start = static_cast<std::size_t>(typeOffsets[i]) - 2;
            const std::size_t end = i + 1 < typeOffsets.size() ? static_cast<std::size_t>(typeOffsets[i + 1]) - 2 : block.size();
            fields.push_back({static_cast<uint16_t>(block[start] << 8 | block[start + 1]), start, end});
        }
    }
    std::stable_sort(fields.begin(), fields.end(),
                     [](const AuxField& a, const AuxField& b) { return a.code < b.code; });
    // Of equal names keep the last, as decoding into a map would.
    const auto last = std::unique(fields.rbegin(), fields.rend(),
                                  [](const AuxField& a, const AuxField& b) { return a.code == b.code; });
    fields.erase(fields.begin(), last.base());
}

}  // namespace Veskor::BAM::internal
