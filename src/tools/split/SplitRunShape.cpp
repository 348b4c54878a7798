#include "src/tools/split/SplitRunShape.h"

namespace Veskor::Deconcat {

RunShape SplitRunShape(const SplitSettings& settings)
{
    return RunShape{settings.serial, settings.numThreads, RunLogTexts{13, "SplitWorkerThread", "", 0}};
}

}  // namespace Veskor::Deconcat
