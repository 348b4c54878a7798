#include "core/runfiles/OutOfMemory.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>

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
    // Once the run's outputs are in place for good, it has done all it was asked: the failure is
    // a warning, and any code but 0 would say that every file stands as it stood (OutputsKept).
    const bool kept = OutputsKept();
    static constexpr char error[] = " ERROR: '";
    static constexpr char warning[] = " WARN: '";
    static constexpr char outOfMemory[] = "out of memory";
    char message[384];
    const char* const program = programName.load();
    std::size_t length = std::min(std::strlen(program), std::size_t{64});
    std::memcpy(message, program, length);
    const std::string_view head =
        kept ? std::string_view{warning, sizeof warning - 1} : std::string_view{error, sizeof error - 1};
    std::memcpy(message + length, head.data(), head.size());
    length += head.size();
    if (const auto limit = AddressSpaceLimitKiB()) {
        // Room left for the kept outputs' words, the closing quote and the newline.
        length +=
            WriteAddressSpaceStop(message + length, sizeof message - length - sizeof kOutputsKeptWords - 1, *limit);
    } else {
        std::memcpy(message + length, outOfMemory, sizeof outOfMemory - 1);
        length += sizeof outOfMemory - 1;
    }
    if (kept) {
        std::memcpy(message + length, kOutputsKeptWords, sizeof kOutputsKeptWords - 1);
        length += sizeof kOutputsKeptWords - 1;
    }
    message[length++] = '\'';
    message[length++] = '\n';
    [[maybe_unused]] const auto written = write(STDERR_FILENO, message, length);
    _exit(kept ? 0 : 12);
}

}  // namespace

void InstallOutOfMemoryHandler(const char* program)
{
    programName = program;
    std::set_new_handler(ExitOutOfMemory);
}

}  // namespace Veskor::Utility
