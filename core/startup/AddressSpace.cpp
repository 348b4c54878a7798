// Linked into every program of the project (tarno_program in cmake/TarnoTargets.cmake). What a
// run reserves of the address space, for runs held to it by `ulimit -v` or a cluster's limit on
// virtual memory: 36 thread stacks of 8 MB and a reservation of the allocator for each thread that
// allocates took split -j 8 past 1 GB of address space for under 100 MB resident.
#include <malloc.h>
#include <pthread.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Every thread's stack. The deepest path of any thread ran in 128 KiB (split and undo -j 8), and
// in 1 MiB under AddressSanitizer.
constexpr std::size_t kThreadStackBytes = std::size_t{1} << 20;

// The C library's arenas, each 64 MB of address space. Two served split and undo -j 8 as fast as
// four or eight, and as fast as the allocator of one heap for each thread used before
// (bench/README.md, "Address space").
constexpr int kArenas = 2;

bool ArenasSetByUser()
{
    if (std::getenv("MALLOC_ARENA_MAX") != nullptr) return true;
    const char* const tunables = std::getenv("GLIBC_TUNABLES");
    return tunables != nullptr && std::strstr(tunables, "glibc.malloc.arena_max") != nullptr;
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
    if (!ArenasSetByUser()) ::mallopt(M_ARENA_MAX, kArenas);
}

}  // namespace
