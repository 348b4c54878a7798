/*
 * Caps the allocator's arena count from the processor count and an optional address-space limit.
 */
#include "core/startup/AllocatorArenas.h"

#include <algorithm>

namespace Veskor::Utility {

int ArenasFor(std::optional<std::uint64_t> limitBytes, unsigned processors) noexcept
{
    const std::uint64_t wanted = std::max(processors, 1U);
    if (!limitBytes) return static_cast<int>(wanted);
    if (*limitBytes <= kRoomBeforeArenas) return 1;
    // A 512 MiB limit leaves 192 MiB, room for three more arenas, so eight processors get four.
    const std::uint64_t more = (*limitBytes - kRoomBeforeArenas) / kArenaBytes;
    return static_cast<int>(std::min(wanted, 1 + more));
}

}  // namespace Veskor::Utility
