#pragma once

#include <htslib/bgzf.h>
#include <htslib/hts.h>

#include <string>

#include "core/runfiles/PinnedInput.h"

namespace Veskor::BAM::internal {

// Opens `fileName` for reading as hts_open(fileName, "rb") does, but by Utility::OpenInput (through
// `pin` when given), so that only a regular file is read and its open never blocks; "-" without a
// pin is standard input. Null with errno set when it cannot be opened or its format not be told;
// throws the errors of Utility::OpenInput, and Utility::ThrowMemoryExhausted's where memory ran out.
htsFile* OpenHtsFile(const std::string& fileName, const Utility::PinnedInput* pin);

// Opens `fileName` for reading as bgzf_open(fileName, "rb") does, but as OpenHtsFile opens it. Null
// when it cannot be opened; throws as OpenHtsFile does.
BGZF* OpenBgzfFile(const std::string& fileName, const Utility::PinnedInput* pin);

// A BGZF reader on the descriptor `fd`, which it takes over (closed on failure too); null on
// failure, but for memory that ran out, which it throws.
BGZF* BgzfOnDescriptor(int fd);

}  // namespace Veskor::BAM::internal
