#pragma once

#include <string>
#include <vector>

#include "core/cli/Option.h"
#include "src/tools/SharedToolOptions.h"

namespace Veskor::Deconcat {

// The command-line definitions of the split tool, built once by the start-up routine.
struct SplitOptionDefinitions : SharedToolOptionDefinitions
{
    std::vector<std::string> positionalArguments;

    CLI_v2::Option algorithm;
    CLI_v2::Option polyADetection;
    CLI_v2::Option maxPolyADistance;
    CLI_v2::Option minPolyALength;
    CLI_v2::Option maxEditDistance;
    CLI_v2::Option keepSingleAlignment;
    CLI_v2::Option disablePostFilter;
    CLI_v2::Option minReadQuality;

    SplitOptionDefinitions();

    // The eleven tool options in registration order.
    std::vector<CLI_v2::Option> ToolOptions() const;
};

// The process-wide definitions, made on first use.
const SplitOptionDefinitions& SplitOptions();

}  // namespace Veskor::Deconcat
