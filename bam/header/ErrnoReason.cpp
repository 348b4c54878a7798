#include "bam/header/ErrnoReason.h"

#include <cerrno>
#include <cstring>

namespace Veskor::BAM {

void AppendErrnoReason(std::ostream& message)
{
    const int error = errno;
    if (error == 0) return;
    char buffer[256];
    // The GNU variant may return a static text instead of filling the buffer.
    const char* text = strerror_r(error, buffer, sizeof(buffer));
    message << "\n  reason: " << text;
    errno = error;
}

}  // namespace Veskor::BAM
