// Linked into every program of the project (tarno_program in cmake/TarnoTargets.cmake). What a
// run reserves of the address space, for runs held to it by `ulimit -v` or a cluster's limit on
// virtual memory: 36 thread stacks of 8 MB took split -j 8 past 300 MB of address space for under
// 100 MB resident. The allocator linked beside this reserves no more than it hands out.
#include <pthread.h>

#include <cstddef>

namespace {

// Every thread's stack. The deepest path of any thread ran in 128 KiB (split and undo -j 8), and
// in 1 MiB under AddressSanitizer.
constexpr std::size_t kThreadStackBytes = std::size_t{1} << 20;

// Before main, and before any thread is made: each takes the stack size set here.
__attribute__((constructor)) void FitTheAddressSpace()
{
    pthread_attr_t defaults;
    if (::pthread_getattr_default_np(&defaults) == 0) {
        ::pthread_attr_setstacksize(&defaults, kThreadStackBytes);
        ::pthread_setattr_default_np(&defaults);
        ::pthread_attr_destroy(&defaults);
    }
}

}  // namespace
