/*
 * Lists the files an undo run reads and writes, derived from its positional arguments without
 * touching the disk.
 */
#include "src/tools/undo/UndoRunFiles.h"

#include "bam/header/IndexFileName.h"
#include "core/cli/Results.h"
#include "src/tools/payload/CompanionName.h"
#include "src/tools/undo/UndoWorkflow.h"

namespace Veskor::Deconcat {

Utility::RunFiles UndoRunFiles(const std::vector<std::string>& arguments)
{
    Utility::RunFiles files;
    // For any other count, the words become inputs with no outputs, and the run's own argument
    // check reports the error.
    if (arguments.size() != 2) {
        files.inputs = arguments;
        return files;
    }
    const std::string& input = arguments[0];
    const std::string& output = arguments[1];
    const std::string nonPassing = NonPassingName(input);
    files.outputName = output;
    files.inputs = {input, BAM::IndexFileName(input), nonPassing, BAM::IndexFileName(nonPassing)};
    files.outputs = {output, BAM::IndexFileName(output)};
    files.indexedBams = {output};
    return files;
}

// Hands the parsed positional arguments straight on.
Utility::RunFiles UndoWorkflow::RunFiles(const CLI_v2::Results& results)
{
    return UndoRunFiles(results.PositionalArguments());
}

}  // namespace Veskor::Deconcat
