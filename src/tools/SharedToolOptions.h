#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// The JSON text of a hidden tool option of the type that holds `defaultValue` ("bool", "int",
// "float"), with that value as its default. The tools' option texts take their defaults from their
// settings structs this way, so that a run without the option runs as the struct says.
std::string HiddenOptionText(std::string_view name, std::string_view description, bool defaultValue);
std::string HiddenOptionText(std::string_view name, std::string_view description, int32_t defaultValue);
std::string HiddenOptionText(std::string_view name, std::string_view description, double defaultValue);

// The shared settings from a parsed command line of either tool, read through that tool's
// definitions. Throws the command line's conversion errors for a value of the wrong kind (serial,
// then stderr-json-log, then chunk-size), and its lookup error for a missing option.
SharedToolSettings ReadSharedToolSettings(const CLI_v2::Results& results, const SharedToolOptionDefinitions& options);

}  // namespace Veskor::Deconcat
