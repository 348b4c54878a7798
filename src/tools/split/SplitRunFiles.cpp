/*
 * Lists the files a split run reads and writes from its positional arguments. With exactly three
 * arguments the first two are expanded as inputs and the third names the outputs and the two
 * indexed BAMs. With any other count, every argument is expanded as an input and nothing is
 * output.
 */
#include "src/tools/split/SplitRunFiles.h"

#include "bam/dataset/DataSetFiles.h"
#include "core/cli/Results.h"
#include "src/tools/split/SplitOutputNames.h"
#include "src/tools/split/SplitWorkflow.h"

namespace Veskor::Deconcat {

Utility::RunFiles SplitRunFiles(const std::vector<std::string>& arguments)
{
    Utility::RunFiles files;
    const bool complete = arguments.size() == 3;
    // Two arguments expand both, four expand all four, and three expand only the first two.
    for (std::size_t i = 0; i < (complete ? 2 : arguments.size()); ++i) {
        const std::vector<std::string> named = BAM::DataSetFileNames(arguments[i]);
        files.inputs.insert(files.inputs.end(), named.begin(), named.end());
    }
    if (!complete) return files;
    const SplitOutputNames names{arguments[2]};
    files.outputName = arguments[2];
    files.outputs = names.All();
    files.indexedBams = {names.segmentBam, names.nonPassingBam};
    return files;
}

// The workflow's run files are exactly what SplitRunFiles gives for the positional arguments.
Utility::RunFiles SplitWorkflow::RunFiles(const CLI_v2::Results& results)
{
    return SplitRunFiles(results.PositionalArguments());
}

}  // namespace Veskor::Deconcat
