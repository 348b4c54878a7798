/*
 * Makes split's run shape from the serial flag and thread count, with fixed log texts.
 */
#include "src/tools/split/SplitRunShape.h"

namespace Veskor::Deconcat {

RunShape SplitRunShape(const SplitSettings& settings)
{
    constexpr RunLogTexts kTexts{
        .labelWidth = 13, .writerContext = "SplitWorkerThread", .progressSuffix = "", .serialLabelWidth = 0};
    return RunShape{settings.serial, settings.numThreads, kTexts};
}

}  // namespace Veskor::Deconcat
