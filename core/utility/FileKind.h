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

// The kind of the file opened under `name` whose status (fstat's st_mode) is `mode`, named as
// FileKindAt names it: reached through a symbolic link when `name` is one. What was opened is
// told by its descriptor, not by what stands at the name by now.
std::string FileKindOpened(const std::string& name, mode_t mode);

}  // namespace Veskor::Utility
