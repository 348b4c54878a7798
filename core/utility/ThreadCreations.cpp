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

namespace {

// The calling thread's count while it counts: creations asked for, and the first one refused.
thread_local bool counting = false;
thread_local unsigned creations = 0;
thread_local int firstRefusal = 0;

}  // namespace

// The sanitizers put a pthread_create of their own in its place, which this one must not hide.
#if !defined(TARNO_ADDRESS_SANITIZER) && !defined(TARNO_THREAD_SANITIZER)
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto create = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    const int result = create != nullptr ? create(thread, attributes, start, argument) : ENOSYS;
    if (counting) {
        ++creations;
        if (result != 0 && firstRefusal == 0) firstRefusal = result;
    }
    return result;
}
#endif

namespace Veskor::Utility {

std::optional<int> ThreadRefusedDuring(const std::function<void()>& start)
{
    creations = 0;
    firstRefusal = 0;
    counting = true;
    struct StopCounting
    {
        ~StopCounting() { counting = false; }
    } stop;
    start();
    if (creations == 0) return std::nullopt;
    return firstRefusal;
}

}  // namespace Veskor::Utility
