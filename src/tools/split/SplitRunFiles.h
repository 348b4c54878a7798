#pragma once

#include <string>
#include <vector>

#include "core/runfiles/RunFileChecks.h"

namespace Veskor::Deconcat {

// The files of a split run on these positional arguments (input, adapters, output): as inputs
// the input dataset and the adapters name and, at any depth, every file they lead to (FOFNs,
// dataset XML files, BAM files and their indexes, the FASTA files of an adapter set); as outputs
// every file made from the output name. Opens only the dataset XML and FOFN files among the
// inputs, and only regular ones; throws nothing but std::bad_alloc. For another number of
// arguments, which the run refuses, every file the words name counts as an input.
Utility::RunFiles SplitRunFiles(const std::vector<std::string>& arguments);

}  // namespace Veskor::Deconcat
