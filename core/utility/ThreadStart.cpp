#include "core/utility/ThreadStart.h"

#include <sys/resource.h>

#include <cerrno>
#include <string>

#include "core/utility/ErrorText.h"

namespace Veskor::Utility {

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
    // pthread_create says EAGAIN when the new thread's stack cannot be mapped; a probe of the
    // mapping afterwards would race with threads that end meanwhile. Under a limit that is the
    // cause; htslib's pools give no error number at all.
    const auto limit = AddressSpaceLimitKiB();
    if (limit && (error == EAGAIN || error == ENOMEM || error == 0)) {
        char text[128];
        const std::size_t length = WriteAddressSpaceStop(text, sizeof text, *limit);
        throw AddressSpaceExhausted{std::string{text, length} + ": a thread could not be created under it"};
    }
    const bool details = !file.empty() || error != 0;
    ErrorText message = ErrorText::Headless(details ? "could not create a thread:" : "could not create a thread");
    if (!file.empty()) message.File(file);
    message.Reason(error);
    throw std::runtime_error{message};
}

}  // namespace Veskor::Utility
