#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <new>

#include "core/runfiles/TemporaryFiles.h"
#include "core/utility/ThreadStart.h"
#include "src/tools/Startup.h"

namespace {

[[noreturn]] void ExitOutOfMemory()
{
    // Nothing here may allocate. Under an address-space limit an allocation fails because of the
    // limit, long before memory runs out: the message names it, so that no one looks for memory
    // that was never used.
    Veskor::Utility::RemoveTemporaryFilesBeforeAbruptExit();
    static constexpr char head[] = "tarno ERROR: '";
    static constexpr char outOfMemory[] = "out of memory";
    char message[160];
    std::size_t length = sizeof head - 1;
    std::memcpy(message, head, length);
    if (const auto limit = Veskor::Utility::AddressSpaceLimitKiB()) {
        length += Veskor::Utility::WriteAddressSpaceStop(message + length, sizeof message - length - 2, *limit);
    } else {
        std::memcpy(message + length, outOfMemory, sizeof outOfMemory - 1);
        length += sizeof outOfMemory - 1;
    }
    message[length++] = '\'';
    message[length++] = '\n';
    [[maybe_unused]] const auto written = write(STDERR_FILENO, message, length);
    _exit(12);
}

}  // namespace

namespace Veskor::Deconcat {

void InstallOutOfMemoryHandler() { std::set_new_handler(ExitOutOfMemory); }

}  // namespace Veskor::Deconcat
