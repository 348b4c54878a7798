#include "src/tools/SharedToolOptions.h"

#include "core/cli/OptionValueConversion.h"
#include "core/cli/Results.h"

namespace Veskor::Deconcat {

SharedToolOptionDefinitions::SharedToolOptionDefinitions()
    : serial{R"({"names": ["serial"], "description": "Do not multithread", "type": "bool", "hidden": true})"}
    , chunkSize{R"({"names": ["chunk-size"], "description": "Chunk size", "type": "int", "default": 5, "hidden": true})"}
    , stderrJsonLog{
          R"({"names": ["stderr-json-log"], "description": "Log to stderr as json.", "type": "bool", "hidden": true})"}
{}

SharedToolSettings ReadSharedToolSettings(const CLI_v2::Results& results, const SharedToolOptionDefinitions& options)
{
    using namespace CLI_v2;
    SharedToolSettings settings;
    settings.commandLine = results.InputCommandLine();
    settings.serial = OptionValueToBool(results[options.serial]);
    settings.stderrJsonLog = OptionValueToBool(results[options.stderrJsonLog]);
    settings.chunkSize = OptionValueToInt(results[options.chunkSize]);
    settings.positionalFiles = results.PositionalArguments();
    settings.numThreads = results.NumThreads();
    return settings;
}

}  // namespace Veskor::Deconcat
