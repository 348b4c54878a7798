#pragma once

#include "core/cli/Option.h"
#include "src/tools/SharedToolSettings.h"

namespace Veskor::CLI_v2 {
class Results;
}

namespace Veskor::Deconcat {

// The definitions of the options split and undo both have; each tool's definitions extend them.
struct SharedToolOptionDefinitions
{
    CLI_v2::Option serial;
    CLI_v2::Option chunkSize;
    CLI_v2::Option stderrJsonLog;

    SharedToolOptionDefinitions();
};

// The shared settings from a parsed command line of either tool, read through that tool's
// definitions. Throws the command line's conversion errors for a value of the wrong kind (serial,
// then stderr-json-log, then chunk-size), and its lookup error for a missing option.
SharedToolSettings ReadSharedToolSettings(const CLI_v2::Results& results, const SharedToolOptionDefinitions& options);

}  // namespace Veskor::Deconcat
