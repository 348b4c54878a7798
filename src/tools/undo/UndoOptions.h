#pragma once

#include <string>
#include <vector>

#include "core/cli/Option.h"
#include "src/tools/SharedToolOptions.h"

namespace Veskor::Deconcat {

// The command-line definitions of the undo tool, built once by the start-up routine.
struct UndoOptionDefinitions : SharedToolOptionDefinitions
{
    std::vector<std::string> positionalArguments;

    UndoOptionDefinitions();

    // The three tool options in registration order.
    std::vector<CLI_v2::Option> ToolOptions() const;
};

// The process-wide definitions, made on first use.
const UndoOptionDefinitions& UndoOptions();

}  // namespace Veskor::Deconcat
