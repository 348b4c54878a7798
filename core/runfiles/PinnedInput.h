#pragma once

#include <sys/types.h>

#include <ctime>
#include <mutex>
#include <string>

namespace Veskor::Utility {

// An input a run opens by name more than once. Its first opening keeps a descriptor of the file,
// and every later opening must reach that same file, unchanged (device, inode, size, modification
// and change time; the kept descriptor keeps the inode from going to another file): a file
// renamed over the name in between, such as another run's output, is refused instead of being
// read as the rest of the input. Open may be called from any thread.
class PinnedInput
{
public:
    // Opens nothing yet.
    explicit PinnedInput(std::string fileName);
    ~PinnedInput();
    PinnedInput(const PinnedInput&) = delete;
    PinnedInput& operator=(const PinnedInput&) = delete;

    const std::string& FileName() const noexcept { return fileName_; }

    // Opens the file read-only as OpenInputFile does (and throws as it throws for what is not a
    // regular file); returns a descriptor the caller owns, or -1 with errno set when it cannot be
    // opened. Throws std::runtime_error naming the file when the opening reaches another file
    // than the first one did, or the same file changed.
    int Open() const;

private:
    std::string fileName_;
    mutable std::mutex mutex_;
    mutable int kept_ = -1;  // the file of the first opening
    mutable dev_t device_ = 0;
    mutable ino_t inode_ = 0;
    mutable off_t size_ = 0;
    mutable timespec modified_{};
    mutable timespec changed_{};
};

// Opens `fileName` read-only: through `pin` when given (PinnedInput::Open, whose errors it throws),
// else by name as OpenInputFile does. Returns a descriptor the caller owns, or -1 with errno set;
// the system's want of memory is thrown (Utility::ThrowMemoryExhausted).
int OpenInput(const std::string& fileName, const PinnedInput* pin);

}  // namespace Veskor::Utility
