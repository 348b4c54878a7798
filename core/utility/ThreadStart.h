#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace Veskor::Utility {

// The address-space limit (RLIMIT_AS, what `ulimit -v` sets) in KiB; none when there is none.
std::optional<std::uint64_t> AddressSpaceLimitKiB() noexcept;

// "the address-space limit of N KiB (ulimit -v) stopped the run" into `buffer`, cut to its size,
// without allocating (the new-handler writes it); the length written.
std::size_t WriteAddressSpaceStop(char* buffer, std::size_t size, std::uint64_t limitKiB) noexcept;

// A run that the address-space limit stopped. It exits 12, as an allocation that fails does.
class AddressSpaceExhausted : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The error of a thread that could not be created, `error` being what pthread_create returned (0
// when unknown): AddressSpaceExhausted under an address-space limit where the error is one that
// the limit gives, else "could not create a thread" and the reason, naming `file` where given.
[[noreturn]] void ThrowThreadNotCreated(int error, std::string_view file = {});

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

}  // namespace Veskor::Utility
