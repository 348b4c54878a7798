#include "core/utility/ThreadStart.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cerrno>
#include <string>

#include "core/utility/ErrorText.h"

namespace Veskor::Utility {

namespace {

// Whether a new thread's stack would not fit under the limit: the same mapping is tried.
bool NoRoomForAStack() noexcept
{
    std::size_t stack = std::size_t{8} << 20;
    pthread_attr_t defaults;
    if (::pthread_getattr_default_np(&defaults) == 0) {
        std::size_t size = 0;
        if (::pthread_attr_getstacksize(&defaults, &size) == 0 && size > 0) stack = size;
        ::pthread_attr_destroy(&defaults);
    }
    void* const trial = ::mmap(nullptr, stack, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (trial == MAP_FAILED) return errno == ENOMEM;
    ::munmap(trial, stack);
    return false;
}

}  // namespace

std::optional<std::uint64_t> AddressSpaceLimitKiB() noexcept
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return static_cast<std::uint64_t>(limit.rlim_cur) / 1024;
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

void ThrowThreadNotCreated(int error, std::string_view file)
{
    const auto limit = AddressSpaceLimitKiB();
    // Without an error number (htslib's pools say none) the cause may as well be an allocation
    // that the limit refused.
    if (limit) {
        const bool stack = NoRoomForAStack();
        if (stack || error == 0) {
            char text[128];
            const std::size_t length = WriteAddressSpaceStop(text, sizeof text, *limit);
            const char* const why =
                stack ? ": a new thread's stack did not fit under it" : ": a thread could not be created under it";
            throw AddressSpaceExhausted{std::string{text, length} + why};
        }
    }
    const bool details = !file.empty() || error != 0;
    ErrorText message = ErrorText::Headless(details ? "could not create a thread:" : "could not create a thread");
    if (!file.empty()) message.File(file);
    message.Reason(error);
    throw std::runtime_error{message};
}

}  // namespace Veskor::Utility
