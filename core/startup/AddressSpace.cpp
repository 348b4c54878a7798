// Linked into every program of the project (tarno_program in cmake/TarnoTargets.cmake). What a
// run reserves of the address space, for runs held to it by `ulimit -v` or a cluster's limit on
// virtual memory, and how the allocator serves the threads: 36 thread stacks of 8 MB and a
// reservation of the allocator for each thread that allocates took split -j 8 past 1 GB of address
// space for under 100 MB resident; two arenas for all threads took a fifth of undo's speed.
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/startup/AllocatorArenas.h"
#include "core/utility/ResourceLimits.h"

namespace {

// Every thread's stack. The deepest path of any thread ran in 128 KiB (split and undo -j 8), and
// in 1 MiB under AddressSanitizer.
constexpr std::size_t kThreadStackBytes = std::size_t{1} << 20;

// Below this a block comes from an arena, above it from a mapping of its own; and an arena gives
// back the free memory at its top only past this. The allocator's own moving thresholds start at
// 128 KiB: every record of a read with kinetics (400 kB) was mapped and unmapped, and every arena
// shrunk and grew again as the records came and went, which cost undo a fifth to a third of its
// system time (bench/README.md, "Address space").
constexpr int kMapAndTrimThreshold = 32 << 20;

// Whether the user chose this setting of the allocator, by its own variable or in GLIBC_TUNABLES.
bool SetByUser(const char* variable, const char* tunable)
{
    if (std::getenv(variable) != nullptr) return true;
    const char* const tunables = std::getenv("GLIBC_TUNABLES");
    return tunables != nullptr && std::strstr(tunables, tunable) != nullptr;
}

unsigned Processors()
{
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) return static_cast<unsigned>(CPU_COUNT(&allowed));
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1U;
}

std::optional<std::uint64_t> AddressSpaceLimitBytes()
{
    const std::optional<std::uint64_t> kib = Veskor::Utility::AddressSpaceLimitKiB();
    if (!kib) return std::nullopt;
    return *kib * 1024;
}

// Before main, and before any thread is made: each takes the stack size set here.
__attribute__((constructor)) void FitTheAddressSpace()
{
    pthread_attr_t defaults;
    if (::pthread_getattr_default_np(&defaults) == 0) {
        ::pthread_attr_setstacksize(&defaults, kThreadStackBytes);
        ::pthread_setattr_default_np(&defaults);
        ::pthread_attr_destroy(&defaults);
    }
    if (!SetByUser("MALLOC_ARENA_MAX", "glibc.malloc.arena_max"))
        ::mallopt(M_ARENA_MAX, Veskor::Utility::ArenasFor(AddressSpaceLimitBytes(), Processors()));
    if (!SetByUser("MALLOC_MMAP_THRESHOLD_", "glibc.malloc.mmap_threshold"))
        ::mallopt(M_MMAP_THRESHOLD, kMapAndTrimThreshold);
    if (!SetByUser("MALLOC_TRIM_THRESHOLD_", "glibc.malloc.trim_threshold"))
        ::mallopt(M_TRIM_THRESHOLD, kMapAndTrimThreshold);
}

}  // namespace
