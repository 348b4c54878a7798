#pragma once

#include <filesystem>
#include <string>

namespace Veskor::TestSupport {

// Tests that give a program names under /dev (/dev/stdout, /dev/fd/1) run it so that it cannot
// write into the machine's /dev, whatever it does with those names: root may write there.

// `command` for sh, run as root by sh in a mount namespace of its own, where the folder `dev` (a
// folder of the test, holding the links the command needs) is mounted over /dev, so that what the
// command writes into /dev lands in `dev`. Any other user may not write into /dev: the command
// runs as it is.
std::string WithScratchDev(const std::string& command, const std::filesystem::path& dev);

// Why WithScratchDev cannot run a command here (root without the right to mount, as in some
// containers), empty when it can.
std::string WhyNoScratchDev();

}  // namespace Veskor::TestSupport
