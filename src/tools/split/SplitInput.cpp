#include "src/tools/split/SplitInput.h"

#include <stdexcept>

#include "bam/header/BamFile.h"

namespace Veskor::Deconcat {

SplitInput OpenSplitInput(const std::string& inputName)
{
    SplitInput input;
    input.name = inputName;
    input.bamFiles = {inputName};
    input.files = {inputName};
    for (const std::string& bam : input.bamFiles) BAM::BamFile{bam};
    return input;
}

AdapterSource ResolveAdapterSource(const std::string& adaptersName)
{
    return {{adaptersName}, {adaptersName}};
}

Utility::PendingOutput WriteSplitDataSetXml(const SplitInput&, const SplitOutputNames& names, const SplitSummary&)
{
    throw std::runtime_error{"dataset XML output is not available yet:\n  file: " + names.xml};
}

}  // namespace Veskor::Deconcat
