#include "src/tools/split/SplitRunShape.h"

namespace Veskor::Deconcat {

RunShape SplitRunShape(const SplitSettings& settings)
{
    return RunShape{settings.serial, settings.numThreads,
                    RunLogTexts{.labelWidth = 13, .writerContext = "SplitWorkerThread", .progressSuffix = "",
                                .serialLabelWidth = 0}};
}

}  // namespace Veskor::Deconcat
