#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace Veskor::Utility {

// The address-space limit (RLIMIT_AS, what `ulimit -v` sets) in KiB; none when there is none.
std::optional<std::uint64_t> AddressSpaceLimitKiB() noexcept;

// The address space this process has mapped now (VmSize), in KiB, which the limit is held against;
// none where the system does not say.
std::optional<std::uint64_t> MappedKiB();

// The room the address-space limit leaves this process now: the limit less what it has mapped
// (0 when it has mapped as much or more); none when there is no limit.
std::optional<std::uint64_t> AddressSpaceRoomKiB();

// "the address-space limit of N KiB (ulimit -v) stopped the run" into `buffer`, cut to its size,
// without allocating (the new-handler writes it); the length written.
std::size_t WriteAddressSpaceStop(char* buffer, std::size_t size, std::uint64_t limitKiB) noexcept;

// A run that could not get memory, the address-space limit's or the machine's. It exits 12, as an
// allocation that fails does.
class AddressSpaceExhausted : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What such a run says: the address-space limit with its value where one is set, since an
// allocation fails for the limit long before memory runs out; else "out of memory".
std::string MemoryExhaustedText();

// Throws AddressSpaceExhausted with MemoryExhaustedText.
[[noreturn]] void ThrowMemoryExhausted();

// Throws it where `error`, the error number of a call that failed, says it failed for want of
// memory (ENOMEM), wherever that came from: an open, a read, the BAM library. A file is never
// blamed for it.
void ThrowIfMemoryExhausted(int error);

// The exit code of a run that `failure` ended: 12 where memory ran out (AddressSpaceExhausted, or
// a std::bad_alloc thrown without the new-handler), else 1.
int FailureExitCode(const std::exception& failure) noexcept;

// Its message: MemoryExhaustedText for a std::bad_alloc, whose own text says nothing to a user.
std::string FailureText(const std::exception& failure);

// Whether the process limit (RLIMIT_NPROC, what `ulimit -u` sets) is what refused a thread that
// could not be created with EAGAIN: one is set, binds this process (root and a process allowed to
// exceed it are not held to it), and the user's threads reach it.
bool ProcessLimitStopped() noexcept;

// "the process limit of N (ulimit -u) stopped the run".
std::string ProcessLimitText();

}  // namespace Veskor::Utility
