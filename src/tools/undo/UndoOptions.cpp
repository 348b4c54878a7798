/*
 * Defines the undo tool's two positional arguments and the three options it registers, with one
 * shared instance made on the first call.
 */
#include "src/tools/undo/UndoOptions.h"

namespace Veskor::Deconcat {

UndoOptionDefinitions::UndoOptionDefinitions()
    : positionalArguments{
          R"({"name": "Input dataset", "description": "Tarno segmented BAM; undo reads and writes BAM only, no dataset XML", "type": "file", "required": true})",
          R"({"name": "Output dataset", "description": "BAM with its .vki index; a name ending in .xml is refused", "type": "file", "required": true})",
      }
{}

std::vector<CLI_v2::Option> UndoOptionDefinitions::ToolOptions() const { return {serial, chunkSize, stderrJsonLog}; }

const UndoOptionDefinitions& UndoOptions()
{
    // Built once on the first call; the language makes that initialisation thread-safe.
    static const UndoOptionDefinitions definitions;
    return definitions;
}

}  // namespace Veskor::Deconcat
