/*
 * Checks how help text is laid out. WrapText folds words into lines of a given width.
 * HelpFormatter builds single entries, option groups and whole tool or program help from an
 * Interface or MultiToolInterface. Each entry is a two-space indent, a names column, a type column
 * and a wrapped description; each column is sized from its widest entry and followed by two
 * spaces. The boolean constructor argument chooses between short help and full help, which adds
 * hidden options, hidden tools and built-ins the short help leaves out. The number is the line
 * width.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/cli/HelpFormatter.h"
#include "tests/support/Files.h"

using namespace Veskor::CLI_v2;
using internal::HelpFormatter;
using internal::WrapText;
using ::testing::HasSubstr;
using ::testing::Not;
using Veskor::TestSupport::Lines;

namespace {

// Builds a tool whose options cover each help feature: choices, a numeric default, a hidden
// default (secret), a switch defaulting to true, an option with no default and a hidden option
// (deep).
Interface SampleTool()
{
    Interface interface {
        "prog sample", "does a sample thing to every read of a file, quickly", "1.0"
    };
    // The second argument is not required, so usage shows it in brackets after the required <in>.
    interface.AddPositionalArguments({R"({"name": "in", "description": "input file", "type": "file"})",
                                      R"({"name": "out", "description": "output", "required": false})"});
    interface.AddOptions({
        Option{
            R"({"names": ["m", "mode"], "description": "Mode.", "type": "string", "default": "fast", "choices": ["fast", "slow"]})"},
        Option{R"({"names": ["level"], "description": "Level.", "type": "int", "default": 0})"},
        Option{
            R"({"names": ["secret"], "description": "Secret.", "type": "int", "default": 7, "default.hidden": true})"},
        Option{R"({"names": ["quiet"], "description": "Quiet.", "default": true})"},
        Option{R"({"names": ["tag"], "description": "Tag.", "type": "string"})"},
        Option{
            R"({"names": ["deep"], "description": "Deep.", "type": "int", "default": 3, "choices": [1, 3], "hidden": true})"},
    });
    return interface;
}

}  // namespace

TEST(WrapText, Cases)
{
    struct Case
    {
        std::string text;
        int width;
        std::string expected;
    };
    // Runs of blanks and newlines collapse to single spaces, and a word longer than the width
    // stays whole on its own line. A width of zero or less gives one word per line.
    const Case cases[] = {
        {"", 10, ""},
        {"  \t\n ", 10, ""},
        {"one two three", 20, "one two three"},
        {"one two three", 7, "one two\nthree"},
        {"one\ntwo   three", 9, "one two\nthree"},
        {"a verylongwordhere b", 5, "a\nverylongwordhere\nb"},
        {"a b", 0, "a\nb"},
        {"a b", -5, "a\nb"},
    };
    for (const auto& c : cases) EXPECT_EQ(WrapText(c.text, c.width), c.expected) << c.text << " / " << c.width;
}

TEST(HelpFormatter, EntryWrapsAfterTheNamesAndTypeColumns)
{
    Interface interface {
        "prog", "", "1"
    };
    interface.AddOptions({Option{R"({"names": ["abcdefghijklmnopqr"], "description": "d", "type": "float"})"}});
    // The names column is 20, the width of --abcdefghijklmnopqr, and the type column is 5, enough
    // for FLOAT from the registered float option. The INT passed below is only text placed in that
    // column.
    const HelpFormatter formatter{interface, false, 79};
    // The first line holds 30 + 1 + 17 = 48 characters, exactly the room left, so only z moves
    // down.
    const std::string description = std::string(30, 'x') + " " + std::string(17, 'y') + " z";
    const auto lines = Lines(formatter.FormatEntry("-n", "INT", description));
    ASSERT_EQ(lines.size(), 2u);
    // 2 + 20 + 2 + 5 + 2 = 31 columns before the description; it wraps at 79 - 31 = 48.
    EXPECT_EQ(lines[0], "  -n                    INT    " + std::string(30, 'x') + " " + std::string(17, 'y'));
    EXPECT_EQ(lines[1], std::string(31, ' ') + "z");
    // With empty type and description the entry is still padded to the full 31 columns, trailing
    // spaces included.
    EXPECT_EQ(formatter.FormatEntry("-n", "", ""), "  -n" + std::string(27, ' '));
}

TEST(HelpFormatter, NoRoomPutsEveryWordOnItsOwnLine)
{
    Interface interface {
        "prog", "", "1"
    };
    interface.AddOptions({Option{R"({"names": ["abcdefghijklmnopqr"], "description": "d", "type": "float"})"}});
    // At width 20 the room after the 31 leading columns is negative. That wraps like WrapText with
    // width zero or less: one word per line, each continuation indented to column 31.
    const HelpFormatter formatter{interface, false, 20};
    EXPECT_EQ(formatter.FormatEntry("-n", "INT", "a b"),
              "  -n                    INT    a\n" + std::string(31, ' ') + "b");
}

TEST(HelpFormatter, ToolHelpAtFixedWidth)
{
    // The names column here is 16, from -j,--num-threads, and the type column is 4, from FILE.
    // Descriptions therefore start at 2 + 16 + 2 + 4 + 2 = 26 and get 60 - 26 = 34 columns. "Mode.
    // Valid choices: (fast, slow)." is exactly 34, so [fast] wraps. The title's continuation is
    // indented by the length of "prog sample - ". Positional arguments share the option columns,
    // --secret shows no default because it is hidden, and the switch --quiet shows neither type
    // nor default.
    const std::string expected =
        "prog sample - does a sample thing to every read of a file,\n"
        "              quickly\n"
        "\n"
        "Usage:\n"
        "  prog sample [options] <in> [out]\n"
        "\n"
        "  in                FILE  input file\n"
        "  out               STR   output\n"
        "\n"
        "  -m,--mode         STR   Mode. Valid choices: (fast, slow).\n"
        "                          [fast]\n"
        "  --level           INT   Level. [0]\n"
        "  --secret          INT   Secret.\n"
        "  --quiet                 Quiet.\n"
        "  --tag             STR   Tag.\n"
        "\n"
        "  -h,--help               Show this help and exit.\n"
        "  --version               Show application version and exit.\n"
        "  -j,--num-threads  INT   Number of worker threads, 0 means\n"
        "                          autodetection. The BAM input is\n"
        "                          read on as many threads again and\n"
        "                          each BAM output is compressed on\n"
        "                          threads of its own (4 or more), so\n"
        "                          even 1 runs over a dozen threads\n"
        "                          on more than one core. [0]\n"
        "  --log-level       STR   Set log level. Valid choices:\n"
        "                          (TRACE, DEBUG, VERBOSE, INFO,\n"
        "                          NOTICE, WARN, ERROR, CRITICAL,\n"
        "                          FATAL). [WARN]\n"
        "  --log-file        FILE  Log to a file, instead of stderr.\n"
        "\n";
    const std::string text = HelpFormatter{SampleTool(), false, 60}.Text();
    // Only the prefix is compared, so anything after the log-file entry is not pinned here.
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    // The hidden --deep and the built-in --alarms appear only in full help.
    EXPECT_THAT(text, Not(HasSubstr("--deep")));
    EXPECT_THAT(text, Not(HasSubstr("--alarms")));
}

TEST(HelpFormatter, FullHelpShowsHiddenOptionsAndChoicesButNotHiddenDefaults)
{
    // In full help the widest name is --allow-exceptions-passthrough, 30 characters, so
    // descriptions start at 2 + 30 + 2 + 4 + 2 = 40. Full help shows the choices of the hidden
    // --deep but still omits the hidden default of --secret.
    const std::string text = HelpFormatter{SampleTool(), true, 200}.Text();
    EXPECT_THAT(text, HasSubstr("  --deep                          INT   Deep. Valid choices: (1, 3). [3]\n"));
    EXPECT_THAT(text, HasSubstr("  --secret                        INT   Secret.\n"));
    EXPECT_THAT(text, HasSubstr("  --alarms                        FILE  Alarms JSON file for QX\n"));
    EXPECT_THAT(text, HasSubstr("  --show-all-help,--all-help            Show full help"));
}

TEST(HelpFormatter, GroupsShowTitlesAndOnlyShownOptions)
{
    const HelpFormatter formatter{SampleTool(), false, 79};
    // The group comes from a second SampleTool() call, yet the formatter knows its options, so the
    // lookup does not depend on the Interface object. The last option is the hidden --deep.
    const auto options = SampleTool().OptionGroups().front().options;
    const OptionGroup hiddenOnly{"Tuning", {options.back()}};
    // A group whose options are all hidden still prints its title line, while an empty group
    // prints nothing at all.
    EXPECT_EQ(formatter.FormatGroup(hiddenOnly), "Tuning:\n");
    EXPECT_EQ(formatter.FormatGroup(OptionGroup{"Empty", {}}), "");
    // An option the formatter never registered cannot be shown.
    const internal::OptionData stranger{Option{R"({"names": ["stranger"], "description": "d"})"}};
    EXPECT_THROW(formatter.FormatGroup(OptionGroup{"", {stranger}}), std::out_of_range);
}

TEST(HelpFormatter, ProgramHelpListsVisibleTools)
{
    const Interface base{"x", "", ""};
    // The help, version and show-all-help options are taken from a throwaway Interface and passed
    // to the program constructor.
    MultiToolInterface program{
        "prog", "a program", "1", base.HelpOption(), base.VersionOption(), base.ShowAllHelpOption()};
    Interface shown{"prog show", "shows things", "1"};
    Interface secret{"prog secret", "hidden tool", "1"};
    // Only the visible tool is listed in short help; the hidden one appears in full help.
    program.AddTools({Tool{"show", shown, {}, ToolVisibility::VISIBLE},
                      Tool{"a-long-tool-name", secret, {}, ToolVisibility::HIDDEN}});
    program.ClosingText("See the manual.");

    const std::string expected =
        "prog - a program\n"
        "\n"
        "Usage:\n"
        "  prog <tool>\n"
        "\n"
        "  -h,--help    Show this help and exit.\n"
        "  --version    Show application version and exit.\n"
        "\n"
        "Tools:\n"
        "  show       shows things\n"
        "\n"
        "See the manual.\n"
        "\n";
    // Program help lists only help and version among the options. The names column is 9, and the
    // empty type column still keeps its gap, so descriptions start at 2 + 9 + 2 + 0 + 2 = 15.
    const std::string text = HelpFormatter{program, false, 79}.Text();
    EXPECT_EQ(text.substr(0, expected.size()), expected);

    const std::string full = HelpFormatter{program, true, 79}.Text();
    EXPECT_THAT(full, HasSubstr("  a-long-tool-name hidden tool\n"));
    // The all-help option widens the names column even though only help and version are listed.
    EXPECT_THAT(full, HasSubstr("  -h,--help" + std::string(21, ' ') + "Show this help and exit.\n"));
}

TEST(HelpWidth, NotATerminalGives79)
{
    // Tests run with standard output captured, never on a terminal.
    if (isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard output is a terminal";
    // When standard output is not a terminal the width is 79, the same width the other tests pass
    // explicitly.
    EXPECT_EQ(internal::HelpWidth(), 79u);
}
