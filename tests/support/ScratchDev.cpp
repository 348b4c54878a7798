#include "tests/support/ScratchDev.h"

#include <unistd.h>

#include "tests/support/Command.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace Veskor::TestSupport {

std::string WithScratchDev(const std::string& command, const std::filesystem::path& dev)
{
    if (::geteuid() != 0) return command;
    // Private propagation, or the mount would show through to the machine's own namespace; each
    // step runs only when the one before succeeded.
    return "unshare --mount --propagation private -- sh -c " +
           ShellQuoted("mount --make-rprivate / && mount --bind " + ShellQuoted(dev.string()) + " /dev && exec sh -c " +
                       ShellQuoted(command));
}

std::string WhyNoScratchDev()
{
    if (::geteuid() != 0) return {};
    const TempDir probe;
    const std::filesystem::path dev = probe.Path() / "dev";
    std::filesystem::create_directory(dev);
    WriteFile(dev / "mark", "");
    const CommandResult check = RunShell(WithScratchDev("test -f /dev/mark", dev));
    if (check.exitCode == 0) return {};
    return "no mount namespace with a folder mounted over /dev can be made here (unshare --mount, mount --bind): " +
           check.err;
}

}  // namespace Veskor::TestSupport
