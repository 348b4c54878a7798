#pragma once

#include <string>
#include <vector>

#include "core/runfiles/RunFileChecks.h"

namespace Veskor::Deconcat {

// The files of an undo run on these positional arguments (input, output): as inputs the segment
// reads, their non-passing companion and the indexes of both; as outputs the output and its
// index. Opens nothing. For another number of arguments, which the run refuses, every word
// counts as an input.
Utility::RunFiles UndoRunFiles(const std::vector<std::string>& arguments);

}  // namespace Veskor::Deconcat
