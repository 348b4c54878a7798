#pragma once

#include <cstdlib>

#include <mimalloc.h>

// Weak, so that builds with another allocator (the sanitizers bring their own) link without it:
// present when the program runs on mimalloc (not in sanitizer builds or in tests).
#pragma weak mi_option_set

namespace Veskor::Deconcat {

// How long the allocator keeps freed memory before it gives it back to the system, in ms.
// Both tools move every record through memory freed a moment later on another thread. The
// allocator's default, 25 ms, hands freed memory back so often (each time with a TLB flush on
// every thread, and the next records fault it in again) that split and undo at -j 4 took 20-35 %
// more CPU time than with 100 s. But memory kept that long is reused only in part: what the
// allocator held grew with the run (at -j 4, 10,000 to 30,000 reads: split 84 to 97 MiB, undo 77
// to 84 MiB), and 1 s or 250 ms grew about as much. 100 ms costs about a tenth more CPU time in
// split instead of a quarter or more, holds 15-26 MiB less and grows about half as much.
inline constexpr long kFreedMemoryDelayMs = 100;

// Sets the delay above. A delay the user set in the environment stands.
inline void KeepFreedMemory()
{
    if (&mi_option_set == nullptr) return;
    for (const char* name :
         {"MIMALLOC_DECOMMIT_DELAY", "MIMALLOC_RESET_DELAY", "mimalloc_decommit_delay", "mimalloc_reset_delay"}) {
        if (std::getenv(name) != nullptr) return;
    }
    mi_option_set(mi_option_decommit_delay, kFreedMemoryDelayMs);
}

}  // namespace Veskor::Deconcat
