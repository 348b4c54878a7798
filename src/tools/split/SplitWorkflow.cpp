#include "src/tools/split/SplitWorkflow.h"

#include "core/logging/Logger.h"
#include "src/tools/split/SplitSettings.h"

namespace Veskor::Deconcat {

int SplitWorkflow::RunnerSubroutine(const CLI_v2::Results& results)
{
    [[maybe_unused]] const SplitSettings settings{results};
    VK_LOG(Logging::LogLevel::FATAL) << "ERROR: tarno split is not available in this build yet";
    return 1;
}

}  // namespace Veskor::Deconcat
