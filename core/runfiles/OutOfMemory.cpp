#include "core/runfiles/OutOfMemory.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include "core/runfiles/TemporaryFiles.h"
#include "core/utility/ResourceLimits.h"

namespace Veskor::Utility {
namespace {

// Set once, before the work starts.
std::atomic<const char*> programName{"tarno"};

[[noreturn]] void ExitOutOfMemory()
{
    // Nothing here may allocate. Under an address-space limit an allocation fails because of the
    // limit, long before memory runs out: the message names it, so that no one looks for memory
    // that was never used.
    RemoveTemporaryFilesBeforeAbruptExit();
    static constexpr char head[] = " ERROR: '";
    static constexpr char outOfMemory[] = "out of memory";
    char message[256];
    const char* const program = programName.load();
    std::size_t length = std::min(std::strlen(program), std::size_t{64});
    std::memcpy(message, program, length);
    std::memcpy(message + length, head, sizeof head - 1);
    length += sizeof head - 1;
    if (const auto limit = AddressSpaceLimitKiB()) {
        length += WriteAddressSpaceStop(message + length, sizeof message - length - 2, *limit);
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

void InstallOutOfMemoryHandler(const char* program)
{
    programName = program;
    std::set_new_handler(ExitOutOfMemory);
}

}  // namespace Veskor::Utility
