#include "tests/support/Unprivileged.h"

#include "tests/support/Command.h"

namespace Veskor::TestSupport {

std::string AsUnprivilegedUser(const std::string& command)
{
    return "setpriv --reuid=65534 --regid=65534 --clear-groups -- sh -c " + ShellQuoted(command);
}

std::string WhyUnprivilegedUserCannotReach(const std::vector<std::string>& paths)
{
    // Asked of the system itself, as that user: folder modes on the way, ACLs and mount options
    // all count.
    for (const std::string& path : paths) {
        const CommandResult check = RunShell(AsUnprivilegedUser("test -x " + ShellQuoted(path)));
        if (check.exitCode == 0) continue;
        return "the unprivileged user (uid 65534) cannot reach " + path +
               (check.exitCode == 1 ? std::string{": a folder on its way is closed to it (a checkout in root's home "
                                                  "folder or in a folder made by mktemp -d)"}
                                    : ": " + check.err);
    }
    return {};
}

}  // namespace Veskor::TestSupport
