#pragma once

#include <cstdint>
#include <optional>

namespace Veskor::Utility {

// What each arena of the C library's allocator beyond the main one takes of the address space: a
// heap of 64 MiB, mapped at twice that while it is aligned.
inline constexpr std::uint64_t kArenaBytes = std::uint64_t{64} << 20;

// The room a run keeps under an address-space limit before the allocator may take an arena beyond
// the main one: the program and its libraries, the stacks of split's threads at -j 8 and what split
// and undo allocate there, with as much again to spare.
inline constexpr std::uint64_t kRoomBeforeArenas = std::uint64_t{320} << 20;

// How many arenas the allocator may make (the main one counted) for `processors` processors under
// an address-space limit of `limitBytes` (none: no limit). One for each processor, so that threads
// that run at once seldom wait for one arena; under a limit, one more only for each kArenaBytes
// of room past kRoomBeforeArenas, so that a higher limit never leaves a run less room than a lower
// one, and under a tight limit the allocator never tries, and fails again and again, to make one.
int ArenasFor(std::optional<std::uint64_t> limitBytes, unsigned processors) noexcept;

}  // namespace Veskor::Utility
