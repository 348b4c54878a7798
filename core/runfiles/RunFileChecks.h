#pragma once

#include <string>
#include <vector>

namespace Veskor::Utility {

// The checks of a run's files before it starts, on their names: which names lead to one file, and
// which kinds of file may be read or written.

// The files of one run, stated once by its tool from the command line: main keeps the log and
// the alarms file off them, and the run refuses, writes and commits them.
struct RunFiles
{
    std::string outputName;                // the output as given; empty when the command line names none
    std::vector<std::string> inputs;       // every file read, any file an input names at any depth included
    std::vector<std::string> outputs;      // every file written, indexes included
    std::vector<std::string> indexedBams;  // the outputs written with an index built beside them
};

// The name the kernel would reach for `name`: made absolute, every link followed (a dangling one
// too, to the name it points at) and "." and ".." taken where they stand, so "sub/../x" goes
// through sub's real folder. Past the first missing component the rest is appended as written.
std::string ResolvedName(const std::string& name);

// Whether two names lead to one file: one existing file (links and hard links count), or, once
// both are resolved, one last name in one folder, the folders compared by device and inode, so
// that a file not yet written is found under any spelling (a folder mounted twice included).
bool NameOneFile(const std::string& first, const std::string& second);

// Throws std::runtime_error "[vkcore] input file ERROR: input is not a regular file but KIND:"
// (NotRegularInputText) naming the first input at whose name something stands that is not a
// regular file or a link to one: a folder, pipe, socket, device or dangling link, named as
// FileKindAt names it. Looks at the names only (stat), so nothing is opened; each open checks
// again what it opened (OpenInputFile).
void RefuseInputsThatAreNotFiles(const std::vector<std::string>& inputs);

// Throws std::runtime_error "[vkcore] output file ERROR: output name has no file name ..." for
// an output name whose last component is empty, "." or ".." ("out/", "out/.", "."): the names
// made from it would be hidden files inside that folder.
void RefuseOutputNameWithoutFileName(const std::string& output);

// Throws std::runtime_error "[vkcore] output file ERROR: an output must be a file, not standard
// output or another open descriptor:" naming the first output named "-" or whose name leads,
// through links, to a standard stream or an open descriptor ("/dev/stdout", "/dev/fd/...",
// "/proc/<pid>/fd/..."): a run writes files only, and renaming into place would replace the link
// itself. Looks at the names only, so a pipe is never opened.
void RefuseOutputsThatAreDescriptors(const std::vector<std::string>& outputs);

// Throws std::runtime_error "[vkcore] output file ERROR: WHAT is a block device, which is never
// written:" ("WHAT is a symbolic link to a block device, ..." when the name is a link) naming the
// first of `names` that leads, through links, to a block device. The one check of every file a
// program writes under a name the user gave (`what`: "output", "the log file", "the alarms
// file"), made before the run: a block device is most likely a disk whose name slipped into the
// file's place, and written in place it would lose its first bytes. Character devices and pipes
// pass. Looks at the names only (stat), so nothing is opened.
void RefuseBlockDevices(const std::vector<std::string>& names, const std::string& what = "output");

// Throws std::runtime_error "[vkcore] output file ERROR: output exists and is not a regular
// file:" naming the first output that exists and is not a regular file (or a link to one): a
// folder, pipe or device is never replaced, and the names made from a device's name would land
// in its folder. A block device among them is refused first, as RefuseBlockDevices does.
void RefuseNonRegularOutputs(const std::vector<std::string>& outputs);

}  // namespace Veskor::Utility
