#pragma once

#include "src/tools/SharedToolSettings.h"

namespace Veskor::CLI_v2 {
class Results;
}

namespace Veskor::Deconcat {

// The settings of one undo run; a plain value.
struct UndoSettings : SharedToolSettings
{
    // Reads every field from a parsed undo command line. Throws the command line's
    // conversion errors for a value of the wrong kind, and its lookup error for a missing option.
    explicit UndoSettings(const CLI_v2::Results& results);
};

}  // namespace Veskor::Deconcat
