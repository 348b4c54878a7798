#pragma once

#include <string>
#include <vector>

#include "core/cli/MultiToolInterface.h"

namespace Veskor::CLI_v2 {

// The whole of a multi-tool program's main: picks the tool named by words[1], answers help and
// version requests, parses the tool's words, sets up the run's logger and calls the runner.
// `words` starts with the program path. Returns the exit code: 0 after help or version output,
// the runner's result, or 1 after any error; every error is reported, none escapes.
int RunProgram(const MultiToolInterface& program, const std::vector<std::string>& words);

}  // namespace Veskor::CLI_v2
