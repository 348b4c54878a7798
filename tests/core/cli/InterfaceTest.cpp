/*
 * Checks how an Interface collects its definitions. A new one already lists eight built-in options
 * but has no option groups or positional arguments. User options go into one untitled group ahead
 * of the built-ins, and a definition error leaves earlier options in place. It also checks the
 * log-level built-in against the logger's own level names, and how a MultiToolInterface passes its
 * log configuration only to tools added after it is set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/cli/Interface.h"
#include "core/cli/MultiToolInterface.h"
#include "core/cli/OptionValue.h"
#include "core/logging/LogLevel.h"

using namespace Veskor::CLI_v2;

namespace {

// Takes the first name of each option. Every OptionData has at least one name, since an empty
// names list is refused when the option is defined.
std::vector<std::string> FirstNames(const std::vector<internal::OptionData>& options)
{
    std::vector<std::string> names;
    for (const auto& option : options) names.push_back(option.names.front());
    return names;
}

}  // namespace

TEST(Interface, NewInterfaceListsTheBuiltinOptions)
{
    const Interface interface {
        "tool", "d", "1"
    };
    EXPECT_TRUE(interface.OptionGroups().empty());
    EXPECT_TRUE(interface.PositionalArguments().empty());
    // The built-ins come in this fixed order, and the default log level is WARN.
    EXPECT_EQ(FirstNames(interface.Options()),
              (std::vector<std::string>{"h", "version", "alarms", "allow-exceptions-passthrough", "show-all-help", "j",
                                        "log-level", "log-file"}));
    EXPECT_EQ(interface.LogConfig().level, Veskor::Logging::LogLevel::WARN);
}

// The help lists the log-level option's choices and default: every level the logger takes, each a
// word the logger reads back, and the level a tool logs at without the option.
TEST(Interface, LogLevelChoicesAreEveryLevelAndTheDefaultIsTheConfigs)
{
    using namespace Veskor::Logging;
    const Interface interface {
        "tool", "d", "1"
    };
    const std::vector<internal::OptionData> options = interface.Options();
    const auto logLevel = std::find_if(options.begin(), options.end(),
                                       [](const internal::OptionData& o) { return o.names.front() == "log-level"; });
    ASSERT_NE(logLevel, options.end());
    std::vector<std::string> choices;
    for (const auto& choice : logLevel->choices) {
        choices.push_back(OptionValueToText(choice));
        EXPECT_TRUE(LogLevelFromName(choices.back()).has_value()) << choices.back();
    }
    // Steps through every level by integer value from TRACE to FATAL, so each level name must
    // appear exactly once among the choices, neither missing nor repeated.
    for (int level = static_cast<int>(LogLevel::TRACE); level <= static_cast<int>(LogLevel::FATAL); ++level) {
        const std::string name = LogLevelName(static_cast<LogLevel>(level));
        EXPECT_EQ(std::count(choices.begin(), choices.end(), name), 1) << name;
    }
    // The default must be text equal to the name of the configured level, which for a new
    // interface is WARN.
    ASSERT_TRUE(logLevel->defaultValue.has_value());
    EXPECT_EQ(OptionValueToText(*logLevel->defaultValue), LogLevelName(interface.LogConfig().level));
}

TEST(Interface, EmptyNameIsRefused)
{
    // ADD_FAILURE runs only if construction does not throw; the catch checks the exact message.
    try {
        Interface{"", "d", "1"};
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[vkcore] command line interface ERROR: application name must not be empty");
    }
}

TEST(Interface, OptionsAndArgumentsKeepTheirOrder)
{
    Interface interface {
        "tool", "d", "1"
    };
    // An empty list adds no group at all.
    interface.AddOptions({});
    EXPECT_TRUE(interface.OptionGroups().empty());
    interface.AddOptions({Option{R"({"names": ["b"], "description": "d"})"}});
    // Both calls land in one untitled group in call order, and all user options come before the
    // built-in h.
    interface.AddOptions({Option{R"({"names": ["a"], "description": "d"})"}});
    ASSERT_EQ(interface.OptionGroups().size(), 1u);
    EXPECT_EQ(interface.OptionGroups().front().title, "");
    const auto names = FirstNames(interface.Options());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3), (std::vector<std::string>{"b", "a", "h"}));

    interface.AddPositionalArguments({R"({"name": "one", "description": "d"})",
                                      R"({"name": "two", "description": "d", "required": false})",
                                      R"({"name": "three", "description": "d"})"});
    ASSERT_EQ(interface.PositionalArguments().size(), 3u);
    EXPECT_EQ(interface.PositionalArguments()[1].name, "two");
    EXPECT_EQ(interface.PositionalArguments()[2].name, "three");
    // A required argument may follow an optional one; the order is kept as given and nothing
    // rejects it.
    EXPECT_TRUE(interface.HasRequiredPositionalArguments());
}

TEST(Interface, DefinitionErrorKeepsEarlierOptions)
{
    Interface interface {
        "tool", "d", "1"
    };
    // The second option lacks a description and throws, but the first one, already added, stays in
    // the group.
    EXPECT_THROW(
        interface.AddOptions({Option{R"({"names": ["ok"], "description": "d"})"}, Option{R"({"names": ["bad"]})"}}),
        std::runtime_error);
    ASSERT_EQ(interface.OptionGroups().size(), 1u);
    EXPECT_EQ(interface.OptionGroups().front().options.size(), 1u);
}

TEST(MultiToolInterface, ConfigSetBeforeAddingReplacesTheToolsConfig)
{
    const Interface builtinHolder{"x", "", ""};
    MultiToolInterface program{
        "prog", "d", "1", builtinHolder.HelpOption(), builtinHolder.VersionOption(), builtinHolder.ShowAllHelpOption()};
    // Tool a is added before the config changes and keeps WARN; tool b is added afterwards and
    // takes DEBUG.
    program.AddTools({Tool{"a", Interface{"prog a", "", "1"}, {}, ToolVisibility::VISIBLE}});
    program.LogConfig(Veskor::Logging::LoggerConfig{Veskor::Logging::LogLevel::DEBUG});
    program.AddTools({Tool{"b", Interface{"prog b", "", "1"}, {}, ToolVisibility::HIDDEN}});
    EXPECT_EQ(program.FindTool("a")->interface.LogConfig().level, Veskor::Logging::LogLevel::WARN);
    EXPECT_EQ(program.FindTool("b")->interface.LogConfig().level, Veskor::Logging::LogLevel::DEBUG);
    // Tool names match case-sensitively, and an unknown name gives nullptr.
    EXPECT_EQ(program.FindTool("B"), nullptr);
}
