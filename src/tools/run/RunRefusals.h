#pragma once

#include "core/runfiles/RunFileChecks.h"

namespace Veskor::Deconcat {

// Every refusal of a run's own files, in one order, before any input is opened or any output
// created: an output name without a file name; an output, as given or made from it, that is "-"
// or a standard stream; an output name, as given, that exists and is not
// a regular file (before any name made from it is looked at); output names too long for their
// temporary files; inputs that are pipes or devices; outputs that exist and are not regular
// files; outputs that are inputs; output folders whose lock file this run cannot use. Throws
// std::runtime_error naming the file.
void RefuseRunFiles(const Utility::RunFiles& files);

}  // namespace Veskor::Deconcat
