#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "core/utility/ResourceLimits.h"

namespace Veskor::Utility {

// The error of a thread that could not be created, `error` being what pthread_create returned (0
// when a library did not say: the system is asked again with a thread of its own), naming the limit that refused it only where that limit is the cause: the process
// limit (ulimit -u) by its value; AddressSpaceExhausted under an address-space limit, or where
// memory ran out; else "could not create a thread" and the system's reason, naming `file` where
// given.
[[noreturn]] void ThrowThreadNotCreated(int error, std::string_view file = {});

// What pthread_create says now of a thread that does nothing: 0 where one can be made.
int ThreadCreationError() noexcept;

// std::thread{args...}, every thread of the project made through it, so that a thread the system
// refuses says so.
template <typename... Args>
std::thread StartThread(Args&&... args)
{
    try {
        return std::thread{std::forward<Args>(args)...};
    } catch (const std::system_error& e) {
        ThrowThreadNotCreated(e.code().value());
    }
}

// Runs `start`, a call of a library that starts threads without saying whether it could (the BAM
// library's reader thread), and gives the number of threads it started that run now, each named
// `name` from then on (at most 15 characters). A thread takes the name of the thread that makes
// it: this thread bears a name of its own while `start` runs, so that threads other threads
// make meanwhile are not counted. None when the system cannot be asked (no descriptor left).
std::optional<std::size_t> ThreadsStartedBy(const std::function<void()>& start, const char* name);

// Runs `start`, a call of a library that starts threads without saying whether it could, and
// gives what the system answered the first of them it refused, 0 where it refused none (also
// where `start` asked for none). Nothing in the sanitizers' builds, whose own pthread_create stands
// in the place where the calls are seen.
std::optional<int> ThreadRefusedDuring(const std::function<void()>& start);

}  // namespace Veskor::Utility
