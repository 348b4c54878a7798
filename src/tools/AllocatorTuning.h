#pragma once

#include <cstdlib>

#include <mimalloc.h>

// Weak, so that builds with another allocator (the sanitizers bring their own) link without it:
// present when the program runs on mimalloc (not in sanitizer builds or in tests).
#pragma weak mi_option_set

namespace Veskor::Deconcat {

// Both tools move every record through memory freed a moment later on another thread. With the
// allocator's default, freed memory goes back to the system after 10 ms, each time with a TLB
// flush on every thread, and the next records fault it in again: about a third of split's CPU
// time and half of undo's on 8 threads. Keeping it for 100 s costs no more memory than the records
// in flight. A delay the user set in the environment stands.
inline void KeepFreedMemory()
{
    if (&mi_option_set == nullptr) return;
    for (const char* name :
         {"MIMALLOC_DECOMMIT_DELAY", "MIMALLOC_RESET_DELAY", "mimalloc_decommit_delay", "mimalloc_reset_delay"}) {
        if (std::getenv(name) != nullptr) return;
    }
    mi_option_set(mi_option_decommit_delay, 100000);
}

}  // namespace Veskor::Deconcat
