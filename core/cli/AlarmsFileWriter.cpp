#include "core/cli/AlarmsFileWriter.h"

#include "core/logging/Logger.h"

namespace Veskor::CLI_v2 {

AlarmsFileWriter::AlarmsFileWriter(std::string fileName, const Interface& interface)
    : fileName_{std::move(fileName)}, owner_{interface.Name()}
{}

void AlarmsFileWriter::operator()(const Utility::Alarm& alarm) const
{
    // The text is complete before the file is touched, so a failure cannot leave half a file.
    const std::string text = Utility::AlarmsJsonText({alarm}, owner_);
    if (!Utility::WriteAlarmsFile(fileName_, text)) {
        VK_LOG(Logging::LogLevel::FATAL) << "Could not rewrite alarms JSON to " << fileName_;
    }
}

}  // namespace Veskor::CLI_v2
