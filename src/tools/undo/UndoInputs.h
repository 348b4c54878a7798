#pragma once

#include <string>

namespace Veskor::Deconcat {

// The name split gives the non-passing companion of `input`: the extension of the last path
// component replaced by ".non_passing.bam" ("dir/x.bam" gives "dir/x.non_passing.bam", "x" gives
// "x.non_passing.bam"; a leading "." starts no extension).
std::string NonPassingName(const std::string& input);

}  // namespace Veskor::Deconcat
