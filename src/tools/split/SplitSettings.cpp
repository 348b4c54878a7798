#include "finder/SplitSettings.h"

#include "core/cli/OptionValueConversion.h"
#include "core/cli/Results.h"
#include "src/tools/split/SplitOptions.h"

namespace Veskor::Deconcat {

SplitSettings::SplitSettings(const CLI_v2::Results& results)
    : SharedToolSettings{ReadSharedToolSettings(results, SplitOptions())}
{
    using namespace CLI_v2;
    const auto& options = SplitOptions();
    algorithm = OptionValueToString(results[options.algorithm]);
    polyADetection = OptionValueToBool(results[options.polyADetection]);
    maxPolyADistance = OptionValueToInt(results[options.maxPolyADistance]);
    minPolyALength = OptionValueToInt(results[options.minPolyALength]);
    maxEditDistance = OptionValueToInt(results[options.maxEditDistance]);
    keepSingleAlignment = OptionValueToBool(results[options.keepSingleAlignment]);
    disablePostFilter = OptionValueToBool(results[options.disablePostFilter]);
    minReadQuality = OptionValueToDouble(results[options.minReadQuality]);
}

}  // namespace Veskor::Deconcat
