#pragma once

#include <sys/types.h>

#include <string>

namespace Veskor::Utility {

// The kind of a file as every message names it: "a regular file", "a folder", "a named pipe
// (FIFO)", "a socket", "a character device", "a block device", "a symbolic link", or "a file of
// an unknown kind". `mode` is a stat's st_mode.
std::string FileKindName(mode_t mode);

// The kind of what stands at `name`, a symbolic link named with what it leads to ("a symbolic
// link to a socket", "a dangling symbolic link"); empty when nothing stands there. Looks at the
// name only, so nothing is opened.
std::string FileKindAt(const std::string& name);

}  // namespace Veskor::Utility
