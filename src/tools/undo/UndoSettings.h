#pragma once

#include "src/tools/SharedToolSettings.h"

namespace Veskor::CLI_v2 {
class Results;
}

namespace Veskor::Deconcat {

// The settings of one undo run; a plain value whose defaults are the options' defaults.
struct UndoSettings : SharedToolSettings
{
    // Every option's default: what a run without the option takes.
    UndoSettings() = default;

    // Reads every field from a parsed undo command line. Throws the command line's
    // conversion errors for a value of the wrong kind, and its lookup error for a missing option.
    explicit UndoSettings(const CLI_v2::Results& results);

    bool operator==(const UndoSettings&) const = default;
};

}  // namespace Veskor::Deconcat
