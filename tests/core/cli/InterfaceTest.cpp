#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cli/Interface.h"
#include "core/cli/MultiToolInterface.h"

using namespace Veskor::CLI_v2;

namespace {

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
    EXPECT_EQ(FirstNames(interface.Options()),
              (std::vector<std::string>{"h", "version", "alarms", "allow-exceptions-passthrough", "show-all-help", "j",
                                        "log-level", "log-file"}));
    EXPECT_EQ(interface.LogConfig().level, Veskor::Logging::LogLevel::WARN);
}

TEST(Interface, EmptyNameIsRefused)
{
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
    interface.AddOptions({});
    EXPECT_TRUE(interface.OptionGroups().empty());
    interface.AddOptions({Option{R"({"names": ["b"], "description": "d"})"}});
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
    EXPECT_TRUE(interface.HasRequiredPositionalArguments());
}

TEST(Interface, DefinitionErrorKeepsEarlierOptions)
{
    Interface interface {
        "tool", "d", "1"
    };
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
    program.AddTools({Tool{"a", Interface{"prog a", "", "1"}, {}, ToolVisibility::VISIBLE}});
    program.LogConfig(Veskor::Logging::LoggerConfig{Veskor::Logging::LogLevel::DEBUG});
    program.AddTools({Tool{"b", Interface{"prog b", "", "1"}, {}, ToolVisibility::HIDDEN}});
    EXPECT_EQ(program.FindTool("a")->interface.LogConfig().level, Veskor::Logging::LogLevel::WARN);
    EXPECT_EQ(program.FindTool("b")->interface.LogConfig().level, Veskor::Logging::LogLevel::DEBUG);
    EXPECT_EQ(program.FindTool("B"), nullptr);
}
