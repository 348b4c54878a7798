#include "bam/header/HtslibOpen.h"

#include <htslib/hfile.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

htsFile* OpenHtsFile(const std::string& fileName, const Utility::PinnedInput* pin)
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

BGZF* BgzfOnDescriptor(int fd)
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

BGZF* OpenBgzfFile(const std::string& fileName, const Utility::PinnedInput* pin)
{
    if (pin == nullptr && fileName == "-") return bgzf_open(fileName.c_str(), "rb");
    return BgzfOnDescriptor(Utility::OpenInput(fileName, pin));
}

}  // namespace Veskor::BAM::internal
