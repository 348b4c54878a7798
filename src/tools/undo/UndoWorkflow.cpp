#include "src/tools/undo/UndoWorkflow.h"

#include "core/logging/Logger.h"
#include "src/tools/undo/UndoSettings.h"

namespace Veskor::Deconcat {

int UndoWorkflow::RunnerSubroutine(const CLI_v2::Results& results)
{
    [[maybe_unused]] const UndoSettings settings{results};
    VK_LOG(Logging::LogLevel::FATAL) << "ERROR: tarno undo is not available in this build yet";
    return 1;
}

}  // namespace Veskor::Deconcat
