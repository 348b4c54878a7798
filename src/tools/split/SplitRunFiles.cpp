#include "src/tools/split/SplitRunFiles.h"

#include "bam/dataset/DataSetFiles.h"
#include "core/cli/Results.h"
#include "src/tools/split/SplitOutputNames.h"
#include "src/tools/split/SplitWorkflow.h"

namespace Veskor::Deconcat {

std::vector<std::string> SplitInputFiles(const std::string& inputName, const std::string& adaptersName)
{
    std::vector<std::string> files = BAM::DataSetFileNames(inputName);
    const std::vector<std::string> adapterFiles = BAM::DataSetFileNames(adaptersName);
    files.insert(files.end(), adapterFiles.begin(), adapterFiles.end());
    return files;
}

std::vector<std::string> SplitWorkflow::RunFiles(const CLI_v2::Results& results)
{
    const std::vector<std::string>& arguments = results.PositionalArguments();
    if (arguments.size() != 3) {
        // The run refuses such a command line; what the words name is kept safe all the same.
        std::vector<std::string> files;
        for (const std::string& argument : arguments) {
            const std::vector<std::string> named = BAM::DataSetFileNames(argument);
            files.insert(files.end(), named.begin(), named.end());
        }
        return files;
    }
    std::vector<std::string> files = SplitInputFiles(arguments[0], arguments[1]);
    const std::vector<std::string> outputs = SplitOutputNames{arguments[2]}.All();
    files.insert(files.end(), outputs.begin(), outputs.end());
    return files;
}

}  // namespace Veskor::Deconcat
