// Linked into every program of the project (tarno_program in cmake/TarnoTargets.cmake). The C
// library unwinds an exception through a frame of its own (std::call_once runs its callable
// inside pthread_once) with the unwinder of libgcc_s, which it loads at the first such exception.
// Under an address-space limit that load can fail, and the C library then ends the program with
// "libgcc_s.so.1 must be installed for unwinding to work" and a core dump. One exception through
// pthread_once at the start, before any work, loads it for the rest of the process.
#include <pthread.h>

namespace {

// ThreadSanitizer's pthread_once lets no exception through: the unwinder is left to load late.
#if defined(__SANITIZE_THREAD__)
#define TARNO_UNWIND_AT_START 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARNO_UNWIND_AT_START 0
#endif
#endif
#ifndef TARNO_UNWIND_AT_START
#define TARNO_UNWIND_AT_START 1
#endif

struct Unwound
{};

void Throw() { throw Unwound{}; }

__attribute__((constructor)) void LoadTheUnwinder()
{
    if constexpr (TARNO_UNWIND_AT_START == 1) {
        static pthread_once_t once = PTHREAD_ONCE_INIT;
        try {
            ::pthread_once(&once, Throw);
        } catch (const Unwound&) {
        }
    }
}

}  // namespace
