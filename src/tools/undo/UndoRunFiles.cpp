#include "core/cli/Results.h"
#include "src/tools/payload/CompanionName.h"
#include "src/tools/undo/UndoWorkflow.h"

namespace Veskor::Deconcat {

std::vector<std::string> UndoWorkflow::RunFiles(const CLI_v2::Results& results)
{
    const std::vector<std::string>& arguments = results.PositionalArguments();
    // The run refuses any other count; the words themselves are kept safe all the same.
    if (arguments.size() != 2) return arguments;
    const std::string& input = arguments[0];
    const std::string& output = arguments[1];
    const std::string nonPassing = NonPassingName(input);
    return {input, input + ".vki", nonPassing, nonPassing + ".vki", output, output + ".vki"};
}

}  // namespace Veskor::Deconcat
