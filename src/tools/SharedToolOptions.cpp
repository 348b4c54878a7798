/*
 * Builds the JSON option texts of the options split and undo share, and reads their values back
 * from a parsed command line. Each hidden option's default comes from a default-constructed
 * SharedToolSettings, through the JsonValue overload of its field's type, so the definitions and
 * the settings struct agree. ReadSharedToolSettings then converts each option's value back to that
 * field's type.
 */
#include "src/tools/SharedToolOptions.h"

#include <charconv>

#include "core/cli/OptionValueConversion.h"
#include "core/cli/Results.h"

namespace Veskor::Deconcat {
namespace {

std::string JsonValue(bool value) { return value ? "true" : "false"; }
std::string JsonValue(int32_t value) { return std::to_string(value); }

// The shortest text that reads back as the same double.
std::string JsonValue(double value)
{
    char text[32];
    // Without a format argument to_chars writes the shortest round-trip form, at most a couple
    // dozen characters, so 32 suffice; 0.1 gives "0.1", not its full binary expansion.
    const auto end = std::to_chars(std::begin(text), std::end(text), value).ptr;
    return std::string(std::begin(text), end);
}

std::string OptionText(std::string_view name, std::string_view description, std::string_view type,
                       const std::string& defaultValue)
{
    // The pieces are pasted in unescaped, so name, description and type must hold no quote or
    // backslash; the default goes in bare as a JSON literal, e.g. 5 for chunk-size.
    return R"({"names": [")" + std::string{name} + R"("], "description": ")" + std::string{description} +
           R"(", "type": ")" + std::string{type} + R"(", "default": )" + defaultValue + R"(, "hidden": true})";
}

}  // namespace

std::string HiddenOptionText(std::string_view name, std::string_view description, bool defaultValue)
{
    return OptionText(name, description, "bool", JsonValue(defaultValue));
}

std::string HiddenOptionText(std::string_view name, std::string_view description, int32_t defaultValue)
{
    return OptionText(name, description, "int", JsonValue(defaultValue));
}

std::string HiddenOptionText(std::string_view name, std::string_view description, double defaultValue)
{
    return OptionText(name, description, "float", JsonValue(defaultValue));
}

// Each default is taken from a fresh SharedToolSettings, so chunk-size gets "default": 5 and
// serial and stderr-json-log get false.
SharedToolOptionDefinitions::SharedToolOptionDefinitions()
    : serial{HiddenOptionText("serial", "Do not multithread", SharedToolSettings{}.serial)}
    , chunkSize{HiddenOptionText("chunk-size", "Chunk size", SharedToolSettings{}.chunkSize)}
    , stderrJsonLog{HiddenOptionText("stderr-json-log", "Log to stderr as json.", SharedToolSettings{}.stderrJsonLog)}
{}

SharedToolSettings ReadSharedToolSettings(const CLI_v2::Results& results, const SharedToolOptionDefinitions& options)
{
    using namespace CLI_v2;
    SharedToolSettings settings;
    // The command line, positional files and thread count come from the parsed results directly,
    // not through the option definitions.
    settings.commandLine = results.InputCommandLine();
    settings.serial = OptionValueToBool(results[options.serial]);
    settings.stderrJsonLog = OptionValueToBool(results[options.stderrJsonLog]);
    settings.chunkSize = OptionValueToInt(results[options.chunkSize]);
    settings.positionalFiles = results.PositionalArguments();
    settings.numThreads = results.NumThreads();
    return settings;
}

}  // namespace Veskor::Deconcat
