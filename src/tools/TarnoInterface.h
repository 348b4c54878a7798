#pragma once

#include "core/cli/MultiToolInterface.h"

namespace Veskor::Deconcat {

// The program's interface with its tools split and undo, their options and runners.
// Throws only if a built-in definition fails to parse.
CLI_v2::MultiToolInterface MakeMultiToolInterface();

}  // namespace Veskor::Deconcat
