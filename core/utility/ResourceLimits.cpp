#include "core/utility/ResourceLimits.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <string_view>

namespace Veskor::Utility {
namespace {

// The number that follows `key` on its line of a /proc status file, as written there (decimal, or
// hexadecimal for the capability masks); none when the file or the line is missing.
std::optional<std::uint64_t> StatusField(const std::string& file, std::string_view key, int base = 10)
{
    std::ifstream in{file};
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        const char* start = line.c_str() + key.size();
        char* end = nullptr;
        const unsigned long long value = std::strtoull(start, &end, base);
        if (end == start) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// The threads of every process this user (by real id) runs that this process can see: what the
// kernel holds to the process limit.
std::uint64_t ThreadsOfUser()
{
    const std::unique_ptr<DIR, int (*)(DIR*)> processes{::opendir("/proc"), ::closedir};
    if (!processes) return 0;
    const auto user = static_cast<std::uint64_t>(::getuid());
    std::uint64_t threads = 0;
    while (const dirent* entry = ::readdir(processes.get())) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        const std::string status = std::string{"/proc/"} + entry->d_name + "/status";
        if (StatusField(status, "Uid:") != user) continue;
        threads += StatusField(status, "Threads:").value_or(0);
    }
    return threads;
}

// Root, and a process with the capability to raise limits or to administer, may exceed the limit.
bool ExemptFromProcessLimit()
{
    if (::getuid() == 0) return true;
    constexpr std::uint64_t kAdministration = std::uint64_t{1} << 21;
    constexpr std::uint64_t kResources = std::uint64_t{1} << 24;
    const auto capabilities = StatusField("/proc/self/status", "CapEff:", 16).value_or(0);
    return (capabilities & (kAdministration | kResources)) != 0;
}

std::optional<std::uint64_t> ProcessLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace

std::optional<std::uint64_t> AddressSpaceLimitKiB() noexcept
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return static_cast<std::uint64_t>(limit.rlim_cur) / 1024;
}

std::optional<std::uint64_t> MappedKiB() { return StatusField("/proc/self/status", "VmSize:"); }

std::optional<std::uint64_t> AddressSpaceRoomKiB()
{
    const auto limit = AddressSpaceLimitKiB();
    if (!limit) return std::nullopt;
    const std::uint64_t mapped = MappedKiB().value_or(0);
    return *limit - std::min(mapped, *limit);
}

std::size_t WriteAddressSpaceStop(char* buffer, std::size_t size, std::uint64_t limitKiB) noexcept
{
    std::size_t length = 0;
    const auto put = [&](std::string_view text) {
        for (const char c : text) {
            if (length < size) buffer[length++] = c;
        }
    };
    char digits[20];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + limitKiB % 10);
        limitKiB /= 10;
    } while (limitKiB != 0);
    put("the address-space limit of ");
    while (count > 0) put(std::string_view{&digits[--count], 1});
    put(" KiB (ulimit -v) stopped the run");
    return length;
}

std::string MemoryExhaustedText()
{
    const auto limit = AddressSpaceLimitKiB();
    if (!limit) return "out of memory";
    char text[128];
    return std::string{text, WriteAddressSpaceStop(text, sizeof text, *limit)};
}

void ThrowMemoryExhausted() { throw AddressSpaceExhausted{MemoryExhaustedText()}; }

void ThrowIfMemoryExhausted(int error)
{
    if (error == ENOMEM) ThrowMemoryExhausted();
}

int FailureExitCode(const std::exception& failure) noexcept
{
    const bool memory = dynamic_cast<const AddressSpaceExhausted*>(&failure) != nullptr ||
                        dynamic_cast<const std::bad_alloc*>(&failure) != nullptr;
    return memory ? 12 : 1;
}

std::string FailureText(const std::exception& failure)
{
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return MemoryExhaustedText();
    return failure.what();
}

bool ProcessLimitStopped() noexcept
{
    try {
        const auto limit = ProcessLimit();
        if (!limit || ExemptFromProcessLimit()) return false;
        // Counted after the refusal: a thread of another process that ended meanwhile leaves the
        // limit unnamed, and the system's reason is given instead.
        return ThreadsOfUser() >= *limit;
    } catch (const std::exception&) {
        return false;
    }
}

std::string ProcessLimitText()
{
    const auto limit = ProcessLimit();
    return "the process limit of " + (limit ? std::to_string(*limit) : std::string{"unlimited"}) +
           " (ulimit -u) stopped the run";
}

}  // namespace Veskor::Utility
