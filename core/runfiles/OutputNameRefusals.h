#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Veskor::Utility {

// Refusals of output names, before a run reads anything: an output that is an input, a name too
// long for its temporary files.

// True when both names lead to one existing file (same device and inode), so symbolic and
// hard links count; false when either does not exist.
bool IsSameFile(const std::string& first, const std::string& second);

// Throws std::runtime_error "[vkcore] output file ERROR: output is the same file as an
// input:" with both names, when any output names the same file as any input. Checked before
// anything is opened for writing, so a run never overwrites what it reads.
void RefuseOutputsThatAreInputs(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);

// Throws std::runtime_error naming the output when one of the temporary files a run writes for
// it would get a name too long for its folder, or a path too long for the system: the output's
// name with `addedLength` more characters (a scratch file's suffix) and the temporary suffix
// (".tmp-<pid>-<n>"). The message says which of the two limits was passed, and how long it is.
// Checked before anything is read, so that such a run fails at once instead of at its end.
void RefuseTooLongOutputName(const std::string& output, std::size_t addedLength = 0);

// RefuseTooLongOutputName for each output.
void RefuseTooLongOutputNames(const std::vector<std::string>& outputs);

}  // namespace Veskor::Utility
