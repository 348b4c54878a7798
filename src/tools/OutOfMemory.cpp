#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "core/runfiles/TemporaryFiles.h"
#include "core/utility/Sanitizers.h"
#include "src/tools/Startup.h"

namespace {

[[noreturn]] void ExitOutOfMemory()
{
    // Nothing here may allocate.
    Veskor::Utility::RemoveTemporaryFilesBeforeAbruptExit();
    static const char message[] = "tarno ERROR: 'out of memory'\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, message, sizeof message - 1);
    _exit(12);
}

}  // namespace

namespace Veskor::Deconcat {

void InstallOutOfMemoryHandler() { std::set_new_handler(ExitOutOfMemory); }

}  // namespace Veskor::Deconcat

// The linked allocator's own operator new aborts on failure without asking the new-handler, so
// the program supplies the throwing forms itself on top of malloc (which that allocator serves).
// The sanitizers pair malloc only with free, so they keep their own operators.
#if !defined(TARNO_ADDRESS_SANITIZER)
namespace {

void* AllocateOrFail(std::size_t size, std::size_t alignment)
{
    if (size == 0) size = 1;
    for (;;) {
        void* block = nullptr;
        if (alignment <= alignof(std::max_align_t)) {
            block = std::malloc(size);
        } else if (posix_memalign(&block, alignment, size) != 0) {
            block = nullptr;
        }
        if (block) return block;
        const auto handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc{};
        handler();
    }
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrFail(size, 0); }
void* operator new[](std::size_t size) { return AllocateOrFail(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocateOrFail(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateOrFail(size, static_cast<std::size_t>(alignment));
}
#endif
