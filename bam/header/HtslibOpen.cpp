#include "bam/header/HtslibOpen.h"

#include <htslib/hfile.h>
#include <unistd.h>

#include <cerrno>

#include "core/utility/ResourceLimits.h"

namespace Veskor::BAM::internal {
namespace {

// An htslib stream on the descriptor `fd`, which it takes over (closed on failure too).
hFILE* StreamOnDescriptor(int fd)
{
    if (fd < 0) return nullptr;
    hFILE* stream = hdopen(fd, "r");
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}

htsFile* OpenHtsFileOrNull(const std::string& fileName, const Utility::PinnedInput* pin)
{
    // "-" is standard input, which htslib reads itself.
    if (pin == nullptr && fileName == "-") return hts_open(fileName.c_str(), "rb");
    hFILE* stream = StreamOnDescriptor(Utility::OpenInput(fileName, pin));
    if (stream == nullptr) return nullptr;
    htsFile* file = hts_hopen(stream, fileName.c_str(), "rb");
    if (file == nullptr) {
        const int error = errno;
        hclose_abruptly(stream);
        errno = error;
    }
    return file;
}

BGZF* BgzfOnDescriptorOrNull(int fd)
{
    hFILE* stream = StreamOnDescriptor(fd);
    if (stream == nullptr) return nullptr;
    BGZF* file = bgzf_hopen(stream, "r");
    if (file == nullptr) {
        const int error = errno;
        hclose_abruptly(stream);
        errno = error;
    }
    return file;
}

// `file`, or the error of memory that ran out when it is null for that reason.
template <typename File>
File* UnlessMemoryRanOut(File* file)
{
    if (file == nullptr) Utility::ThrowIfMemoryExhausted(errno);
    return file;
}

}  // namespace

htsFile* OpenHtsFile(const std::string& fileName, const Utility::PinnedInput* pin)
{
    errno = 0;
    return UnlessMemoryRanOut(OpenHtsFileOrNull(fileName, pin));
}

BGZF* BgzfOnDescriptor(int fd)
{
    errno = 0;
    return UnlessMemoryRanOut(BgzfOnDescriptorOrNull(fd));
}

BGZF* OpenBgzfFile(const std::string& fileName, const Utility::PinnedInput* pin)
{
    errno = 0;
    if (pin == nullptr && fileName == "-") return UnlessMemoryRanOut(bgzf_open(fileName.c_str(), "rb"));
    return UnlessMemoryRanOut(BgzfOnDescriptorOrNull(Utility::OpenInput(fileName, pin)));
}

}  // namespace Veskor::BAM::internal
