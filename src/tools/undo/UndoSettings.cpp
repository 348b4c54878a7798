/*
 * Fills the shared settings from the command line, using the undo option definitions.
 */
#include "src/tools/undo/UndoSettings.h"

#include "src/tools/undo/UndoOptions.h"

namespace Veskor::Deconcat {

UndoSettings::UndoSettings(const CLI_v2::Results& results)
    : SharedToolSettings{ReadSharedToolSettings(results, UndoOptions())}
{}

}  // namespace Veskor::Deconcat
