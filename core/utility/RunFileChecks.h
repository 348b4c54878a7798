#pragma once

#include <string>
#include <vector>

namespace Veskor::Utility {

// Throws std::runtime_error "[vkcore] input file ERROR: input is not a regular file ..." naming
// the first input that exists and is neither a regular file (or a link to one) nor a folder: a
// pipe, socket or device. The runs open their inputs more than once, and a pipe's second open
// would never return. Looks at the names only (stat), so a pipe is never opened.
void RefuseInputsThatAreNotFiles(const std::vector<std::string>& inputs);

// Throws std::runtime_error "[vkcore] output file ERROR: output name has no file name ..." for
// an output name whose last component is empty, "." or ".." ("out/", "out/.", "."): the names
// made from it would be hidden files inside that folder.
void RefuseOutputNameWithoutFileName(const std::string& output);

}  // namespace Veskor::Utility
