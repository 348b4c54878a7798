#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Veskor::BAM {
class DataSet;
}

namespace Veskor::Deconcat {

// The input of a split run: the BAM files its dataset lists (the first is split).
struct SplitInput
{
    std::string name;
    std::shared_ptr<const BAM::DataSet> dataset;
    std::vector<std::string> bamFiles;
};

// Opens the input dataset (a BAM, dataset XML or file-of-file-names name) and checks each of its
// BAM files. Logs one WARN line naming the BAM files after the first, which are not split.
// Throws for a dataset without BAM files and the dataset and BAM opening errors.
SplitInput OpenSplitInput(const std::string& inputName);

}  // namespace Veskor::Deconcat
