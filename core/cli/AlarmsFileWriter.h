#pragma once

#include <string>

#include "core/cli/Interface.h"
#include "core/utility/Alarm.h"

namespace Veskor::CLI_v2 {

// Writes the alarms file of a failed run, owned by the failing tool's interface.
class AlarmsFileWriter
{
public:
    AlarmsFileWriter(std::string fileName, const Interface& interface);

    // Replaces the file with a one-alarm array. A regular file (or a new one) is written under a
    // temporary name beside it and renamed into place; a symbolic link is followed, so the link
    // stays and its target is replaced; a character device or pipe is written in place, a block
    // device never. Nothing the run did not create is ever removed. A file that cannot be written
    // is logged at FATAL on the current logger with the reason (what stands there, when it is no
    // regular file: Utility::FileKindAt) and otherwise ignored; never throws.
    void operator()(const Utility::Alarm& alarm) const;

private:
    std::string fileName_;
    std::string owner_;
};

}  // namespace Veskor::CLI_v2
