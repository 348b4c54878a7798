#pragma once

#include <string>
#include <vector>

namespace Veskor::Deconcat {

// The input dataset and the adapters name and, at any depth, every file they lead to (FOFNs,
// dataset XML files, BAM files and their indexes, the FASTA files of an adapter set). Opens
// only the dataset XML and FOFN files among them, and only regular ones.
std::vector<std::string> SplitInputFiles(const std::string& inputName, const std::string& adaptersName);

}  // namespace Veskor::Deconcat
