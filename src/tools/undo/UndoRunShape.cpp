/*
 * Builds the run shape from the settings' serial flag and thread count, with undo's fixed log
 * texts.
 */
#include "src/tools/undo/UndoRunShape.h"

namespace Veskor::Deconcat {

RunShape UndoRunShape(const UndoSettings& settings)
{
    constexpr RunLogTexts kTexts{
        .labelWidth = 16, .writerContext = "UndoWorkerThread", .progressSuffix = " reads", .serialLabelWidth = 17};
    return RunShape{settings.serial, settings.numThreads, kTexts};
}

}  // namespace Veskor::Deconcat
