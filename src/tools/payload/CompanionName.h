#pragma once

#include <string>

namespace Veskor::Deconcat {

// The name of the non-passing companion that split writes beside its segment reads, and that undo
// looks for beside its input: the extension of the last path component of `name` (split's output
// name, undo's input) replaced by "non_passing.bam" ("dir/x.bam" gives "dir/x.non_passing.bam",
// "x" gives "x.non_passing.bam"; a leading "." starts no extension).
std::string NonPassingName(const std::string& name);

}  // namespace Veskor::Deconcat
