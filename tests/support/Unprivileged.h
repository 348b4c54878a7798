#pragma once

#include <string>
#include <vector>

namespace Veskor::TestSupport {

// Permission tests run their program as an unprivileged user (nobody, with no supplementary
// groups) when the tests run as root, who may write anywhere.

// `command` for sh, run by sh as the unprivileged user.
std::string AsUnprivilegedUser(const std::string& command);

// Why the unprivileged user cannot search or run each of `paths` (folders and programs), empty
// when it can. A checkout below a folder only root may enter (root's own home folder, a folder
// made by mktemp -d) hides its programs from that user; the permission tests are skipped then.
std::string WhyUnprivilegedUserCannotReach(const std::vector<std::string>& paths);

}  // namespace Veskor::TestSupport
