#include "core/cli/Results.h"
#include "src/tools/undo/UndoInputs.h"
#include "src/tools/undo/UndoWorkflow.h"

namespace Veskor::Deconcat {

std::vector<std::string> UndoWorkflow::RunFiles(const CLI_v2::Results& results)
{
    const std::vector<std::string>& arguments = results.PositionalArguments();
    // The run refuses any other count; the words themselves are kept safe all the same.
    if (arguments.size() != 2) return arguments;
    std::vector<std::string> files = UndoInputFiles(arguments[0]);
    files.push_back(arguments[1]);
    files.push_back(arguments[1] + ".vki");
    return files;
}

}  // namespace Veskor::Deconcat
