#include "src/tools/undo/UndoSettings.h"

#include "core/cli/OptionValueConversion.h"
#include "core/cli/Results.h"
#include "src/tools/undo/UndoOptions.h"

namespace Veskor::Deconcat {

UndoSettings::UndoSettings(const CLI_v2::Results& results)
{
    using namespace CLI_v2;
    const auto& options = UndoOptions();
    commandLine = results.InputCommandLine();
    serial = OptionValueToBool(results[options.serial]);
    stderrJsonLog = OptionValueToBool(results[options.stderrJsonLog]);
    chunkSize = OptionValueToInt(results[options.chunkSize]);
    positionalFiles = results.PositionalArguments();
}

}  // namespace Veskor::Deconcat
