/*
 * Fills split's settings from parsed command-line results. The base reads the shared settings, and
 * then each split option is converted to its field's type.
 */
#include "src/tools/split/SplitSettings.h"

#include "core/cli/OptionValueConversion.h"
#include "core/cli/Results.h"
#include "src/tools/split/SplitOptions.h"

namespace Veskor::Deconcat {

SplitSettings::SplitSettings(const CLI_v2::Results& results)
    : SharedToolSettings{ReadSharedToolSettings(results, SplitOptions())}
{
    using namespace CLI_v2;
    // Lookups must use the same Option objects the command line was built from, which the
    // SplitOptions static guarantees.
    const auto& options = SplitOptions();
    algorithm = OptionValueToString(results[options.algorithm]);
    finder.polyADetection = OptionValueToBool(results[options.polyADetection]);
    finder.maxPolyADistance = OptionValueToInt(results[options.maxPolyADistance]);
    finder.minPolyALength = OptionValueToInt(results[options.minPolyALength]);
    finder.maxEditDistance = OptionValueToInt(results[options.maxEditDistance]);
    finder.keepSingleAlignment = OptionValueToBool(results[options.keepSingleAlignment]);
    finder.disablePostFilter = OptionValueToBool(results[options.disablePostFilter]);
    minReadQuality = OptionValueToDouble(results[options.minReadQuality]);
}

}  // namespace Veskor::Deconcat
