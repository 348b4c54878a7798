// Which thread a library could not start. htslib starts its reader thread without looking at what
// pthread_create returns: a reader whose thread was never made waits for it forever. Every program
// of the project makes its threads through the pthread_create below, which passes each call on and
// notes, for the thread that asked, what the system answered.
#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <functional>
#include <optional>

#include "core/utility/Sanitizers.h"
#include "core/utility/ThreadStart.h"

// The sanitizers put a pthread_create of their own in its place, which this one must not hide.
#if !defined(TARNO_ADDRESS_SANITIZER) && !defined(TARNO_THREAD_SANITIZER)
namespace {

// Whether the calling thread notes its creations, and the first one refused.
thread_local bool counting = false;
thread_local int firstRefusal = 0;

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto create = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    const int result = create != nullptr ? create(thread, attributes, start, argument) : ENOSYS;
    if (counting && result != 0 && firstRefusal == 0) firstRefusal = result;
    return result;
}
#endif

namespace Veskor::Utility {

std::optional<int> ThreadRefusedDuring(const std::function<void()>& start)
{
#if defined(TARNO_ADDRESS_SANITIZER) || defined(TARNO_THREAD_SANITIZER)
    start();
    return std::nullopt;
#else
    firstRefusal = 0;
    counting = true;
    struct StopCounting
    {
        ~StopCounting() { counting = false; }
    } stop;
    start();
    // None asked for is none refused: a library that failed before it asked (htslib's pool, whose
    // own allocations come first) failed for want of memory.
    return firstRefusal;
#endif
}

}  // namespace Veskor::Utility
