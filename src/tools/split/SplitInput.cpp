#include "src/tools/split/SplitInput.h"

#include <stdexcept>

#include "bam/dataset/DataSet.h"
#include "core/logging/Logger.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::Deconcat {

SplitInput OpenSplitInput(const std::string& inputName)
{
    SplitInput input;
    input.name = inputName;
    input.dataset = std::make_shared<BAM::DataSet>(inputName);
    // Every listed BAM file is checked, the ones that are not split included. A BAM input was
    // checked as the dataset was made of it: opened again it would repeat its warnings.
    if (inputName.ends_with(".bam")) {
        input.bamFiles = input.dataset->BamFilenames();
    } else {
        for (const BAM::BamFile& file : input.dataset->BamFiles()) input.bamFiles.push_back(file.Filename());
    }
    if (input.bamFiles.empty()) {
        throw std::runtime_error{Utility::ErrorText::Headless("input dataset lists no BAM file:").File(inputName)};
    }
    if (input.bamFiles.size() > 1) {
        std::string skipped;
        for (std::size_t i = 1; i < input.bamFiles.size(); ++i) {
            skipped += (i > 1 ? ", " : "") + Utility::EscapedText(input.bamFiles[i]);
        }
        VK_LOG(Logging::LogLevel::WARN) << "only the first BAM file of the input dataset is split ("
                                        << Utility::EscapedText(input.bamFiles.front()) << "); not split: " << skipped;
    }
    return input;
}

}  // namespace Veskor::Deconcat
