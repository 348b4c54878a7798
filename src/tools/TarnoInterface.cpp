/*
 * Assembles the program's command-line interface. MakeTool wraps a tool's positional arguments,
 * options, runner and file hook in an Interface named "tarno <word>", with the shared log layout
 * and version printer. MakeMultiToolInterface puts split and undo under one program with the
 * built-in help, version and show-all-help options. Both levels print the same version block,
 * headed by their own name.
 */
#include "src/tools/TarnoInterface.h"

#include "core/cli/BuiltinOptions.h"
#include "src/tools/ToolVersion.h"
#include "src/tools/VersionPrinter.h"
#include "src/tools/split/SplitOptions.h"
#include "src/tools/split/SplitWorkflow.h"
#include "src/tools/undo/UndoOptions.h"
#include "src/tools/undo/UndoWorkflow.h"

namespace Veskor::Deconcat {

namespace {

// A function-local static is built on the first call, so the text exists whenever a tool is made,
// even during static initialisation.
const std::string& SplitDescription()
{
    static const std::string text = "splits sequences at adapter locations";
    return text;
}

const std::string& UndoDescription()
{
    static const std::string text = "undo tarno split";
    return text;
}

CLI_v2::Tool MakeTool(const std::string& word, const std::string& description,
                      const std::vector<std::string>& positionalArguments, const std::vector<CLI_v2::Option>& options,
                      CLI_v2::ToolRunner runner, CLI_v2::ToolFiles files)
{
    CLI_v2::Interface interface {
        "tarno " + word, description, ToolVersion().version
    };
    // Log lines start with "| " and separate fields with " | ", showing only the timestamp and the
    // level.
    interface.LogConfig(Logging::LoggerConfig{CLI_v2::kDefaultLogLevel, "| ", " | ",
                                              Logging::LOG_FIELD_TIMESTAMP | Logging::LOG_FIELD_LEVEL});
    interface.AddPositionalArguments(positionalArguments);
    interface.AddOptions(options);
    interface.RegisterVersionPrinter([](const CLI_v2::Interface& i) { PrintToolVersion(i); });
    return CLI_v2::Tool{word, std::move(interface), std::move(runner), CLI_v2::ToolVisibility::VISIBLE,
                        std::move(files)};
}

}  // namespace

CLI_v2::MultiToolInterface MakeMultiToolInterface()
{
    const auto& builtins = CLI_v2::BuiltinOptions();
    CLI_v2::MultiToolInterface program{"tarno",
                                       "Veskor Concatenated Read Splitter",
                                       FormattedVersion(),
                                       CLI_v2::internal::OptionData{builtins.help},
                                       CLI_v2::internal::OptionData{builtins.version},
                                       CLI_v2::internal::OptionData{builtins.showAllHelp}};
    const auto& split = SplitOptions();
    const auto& undo = UndoOptions();
    // Tools are added split first, then undo; each tool's runner and file hook are static
    // functions of its workflow.
    program.AddTools({
        MakeTool("split", SplitDescription(), split.positionalArguments, split.ToolOptions(),
                 &SplitWorkflow::RunnerSubroutine, &SplitWorkflow::RunFiles),
        MakeTool("undo", UndoDescription(), undo.positionalArguments, undo.ToolOptions(),
                 &UndoWorkflow::RunnerSubroutine, &UndoWorkflow::RunFiles),
    });
    // The program's own printer heads the block with "tarno", where a tool's heads it with "tarno
    // split" or "tarno undo".
    program.RegisterVersionPrinter([](const CLI_v2::MultiToolInterface& i) { PrintToolVersion(i); });
    return program;
}

}  // namespace Veskor::Deconcat
