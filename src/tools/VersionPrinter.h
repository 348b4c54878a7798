#pragma once

#include <string>

#include "core/cli/Interface.h"
#include "core/cli/MultiToolInterface.h"

namespace Veskor::Deconcat {

// The version block of the program or of one tool named `name`: its version, then the versions
// of the libraries in use (htslib as linked at run time).
std::string ToolVersionText(const std::string& name);

// Write ToolVersionText of the object's name to standard output.
void PrintToolVersion(const CLI_v2::MultiToolInterface& interface);
void PrintToolVersion(const CLI_v2::Interface& interface);

}  // namespace Veskor::Deconcat
