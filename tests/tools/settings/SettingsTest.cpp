/*
 * Checks how the split and undo tools turn a parsed command line into their settings structs. Each
 * test builds the program's real multi-tool interface, parses words that begin with the tool's
 * name, and hands the Results to SplitSettings or UndoSettings, whose constructors read and
 * convert each option. The tests cover the defaults, every option given, the help text showing the
 * structs' defaults, and the range every integer option accepts. They also cover the messages
 * raised when a Results holds a value of the wrong kind, which show the order in which a
 * constructor reads its options.
 */
#include <gtest/gtest.h>

#include <sys/sysinfo.h>

#include <algorithm>

#include <functional>
#include <string>
#include <vector>

#include "core/cli/CommandLineParser.h"
#include "core/cli/HelpFormatter.h"
#include "core/cli/OptionValue.h"
#include "core/cli/Results.h"
#include "src/tools/TarnoInterface.h"
#include "src/tools/split/SplitSettings.h"
#include "src/tools/undo/UndoSettings.h"
#include "tests/support/ExpectError.h"

using namespace Veskor;
using Deconcat::SplitSettings;
using Deconcat::UndoSettings;
using TestSupport::ErrorMessageOf;

namespace {

// Parses `words` (starting with the tool's word) with that tool's real interface.
CLI_v2::Results Parse(const std::vector<std::string>& words)
{
    // The interface is rebuilt on each call, so every parse starts from the same option set. The
    // tool is looked up by the first word, so that word must name a tool.
    const auto program = Deconcat::MakeMultiToolInterface();
    return CLI_v2::internal::CommandLineParser{program.FindTool(words.front())->interface}.Parse(words);
}

}  // namespace

TEST(SplitSettings, Defaults)
{
    // Only the three positional files are given, so every other field shows the default its option
    // text supplies.
    const SplitSettings settings{Parse({"split", "in.bam", "adapters.fasta", "out.bam"})};
    // The command line is the words joined by single spaces, with the tool name included.
    EXPECT_EQ(settings.commandLine, "split in.bam adapters.fasta out.bam");
    EXPECT_FALSE(settings.serial);
    EXPECT_FALSE(settings.stderrJsonLog);
    EXPECT_EQ(settings.chunkSize, 5);
    EXPECT_EQ(settings.algorithm, "kmer");
    EXPECT_EQ(settings.positionalFiles, (std::vector<std::string>{"in.bam", "adapters.fasta", "out.bam"}));
    EXPECT_FALSE(settings.finder.polyADetection);
    EXPECT_EQ(settings.finder.maxPolyADistance, 80);
    EXPECT_EQ(settings.finder.minPolyALength, 10);
    EXPECT_EQ(settings.finder.maxEditDistance, 2);
    EXPECT_FALSE(settings.finder.keepSingleAlignment);
    // Unlike the other switches, this one is on by default.
    EXPECT_TRUE(settings.finder.disablePostFilter);
    EXPECT_DOUBLE_EQ(settings.minReadQuality, 0.99);
    // Every processor when none is asked for, as for undo.
    EXPECT_EQ(settings.numThreads, static_cast<uint32_t>(std::max(1, get_nprocs())));
}

// The option texts are made from the settings structs' defaults: a run without an option runs as
// the struct says, and the help shows the struct's value.
TEST(ToolSettings, ARunWithoutOptionsTakesTheStructsDefaults)
{
    const SplitSettings split{Parse({"split", "in.bam", "adapters.fasta", "out.bam"})};
    // The command line, the files and the processor-based thread count depend on the run rather
    // than on option defaults. They are copied across so that every other field must equal a
    // default-constructed struct.
    SplitSettings splitDefaults;
    splitDefaults.commandLine = split.commandLine;
    splitDefaults.positionalFiles = split.positionalFiles;
    splitDefaults.numThreads = split.numThreads;
    EXPECT_TRUE(split == splitDefaults);

    const UndoSettings undo{Parse({"undo", "in.bam", "out.bam"})};
    UndoSettings undoDefaults;
    undoDefaults.commandLine = undo.commandLine;
    undoDefaults.positionalFiles = undo.positionalFiles;
    undoDefaults.numThreads = undo.numThreads;
    EXPECT_TRUE(undo == undoDefaults);

    const auto program = Deconcat::MakeMultiToolInterface();
    // Wraps the display text the way the help prints a default: in brackets at the end of the
    // option's line, newline included. A match can therefore only sit at the line's end.
    const auto shown = [](const CLI_v2::OptionValue& value) {
        return "[" + CLI_v2::OptionValueToDisplayText(value) + "]\n";
    };
    const SplitSettings defaults;
    const struct
    {
        std::string tool;
        std::string option;
        std::string value;
    } cases[] = {
        {"split", "--algorithm", shown(defaults.algorithm)},
        {"split", "--chunk-size", shown(defaults.chunkSize)},
        {"split", "--max-poly-a-distance", shown(defaults.finder.maxPolyADistance)},
        {"split", "--min-poly-a-len", shown(defaults.finder.minPolyALength)},
        {"split", "--max-edit-distance", shown(defaults.finder.maxEditDistance)},
        {"split", "--min-rq", shown(defaults.minReadQuality)},
        {"undo", "--chunk-size", shown(UndoSettings{}.chunkSize)},
    };
    // For each case the help of that case's tool is rendered, and the option's line must end in
    // the struct's default.
    for (const auto& c : cases) {
        // Wide enough that no option's line wraps.
        const std::string help = CLI_v2::internal::HelpFormatter{program.FindTool(c.tool)->interface, true, 400}.Text();
        // Two leading spaces and a trailing space anchor the match on the option's own entry, so
        // an option whose name begins with another's text is not found in its place.
        const std::size_t line = help.find("  " + c.option + " ");
        ASSERT_NE(line, std::string::npos) << c.tool << " " << c.option;
        // Takes the option's whole line up to and including its newline, which is what `shown`
        // ends with.
        const std::string text = help.substr(line, help.find('\n', line) + 1 - line);
        EXPECT_TRUE(text.ends_with(c.value)) << text << " should end in " << c.value;
    }
}

TEST(SplitSettings, EveryOptionGiven)
{
    // Each option appears once, in each form the parser accepts: a separate value word, a value
    // joined with '=', a switch with an explicit off value, and the short name -j.
    const std::vector<std::string> words{"split",
                                         "--serial",
                                         "--stderr-json-log",
                                         "--chunk-size",
                                         "0",
                                         "--algorithm",
                                         "KMER",
                                         "--poly-a-detection",
                                         "--max-poly-a-distance=-4",
                                         "--min-poly-a-len",
                                         "-1",
                                         "--max-edit-distance",
                                         "-1",
                                         "--keep-single-alignment",
                                         "--disable-post-filter=off",
                                         "--min-rq",
                                         "1",
                                         "-j",
                                         "2",
                                         "in.xml",
                                         "a.fa",
                                         "out.xml"};
    const SplitSettings settings{Parse(words)};
    EXPECT_TRUE(settings.serial);
    EXPECT_TRUE(settings.stderrJsonLog);
    EXPECT_EQ(settings.chunkSize, 0);  // stored as given; the runner judges it
    EXPECT_EQ(settings.algorithm, "KMER");
    EXPECT_TRUE(settings.finder.polyADetection);
    // Stored as given: the finder judges them.
    EXPECT_EQ(settings.finder.maxPolyADistance, -4);
    EXPECT_EQ(settings.finder.minPolyALength, -1);
    EXPECT_EQ(settings.finder.maxEditDistance, -1);
    EXPECT_TRUE(settings.finder.keepSingleAlignment);
    // --disable-post-filter=off turns off a switch that is on by default.
    EXPECT_FALSE(settings.finder.disablePostFilter);
    // The word "1" is written as an integer yet stored in a double field.
    EXPECT_DOUBLE_EQ(settings.minReadQuality, 1.0);
    EXPECT_EQ(settings.positionalFiles, (std::vector<std::string>{"in.xml", "a.fa", "out.xml"}));
    EXPECT_EQ(settings.numThreads, 2U);
    // Only the start is checked; the command line keeps the words in the order they were given.
    EXPECT_EQ(settings.commandLine.substr(0, 24), "split --serial --stderr-");
}

// Every INT option of either tool takes a negative number in every form and keeps it as given
// (chunk sizes and the finder's values: what they then do is the run's and the finder's to say),
// but no value its 32-bit setting cannot hold; the thread count (UINT) takes no negative number
// in any form, "-0" included. All before the run.
TEST(ToolSettings, EveryIntegerOptionTakesWhatItsTypeHolds)
{
    const auto program = Deconcat::MakeMultiToolInterface();
    // This is the common start of the conversion error from the string utility; the quoted word,
    // the option and the reason follow it.
    const std::string number = "[vkcore] string utility ERROR: cannot convert string ";
    int checked = 0;
    for (const std::string tool : {"split", "undo"}) {
        for (const auto& option : program.FindTool(tool)->interface.Options()) {
            // Only INT and UINT options are checked, and `checked` counts how many were found.
            if (option.type != CLI_v2::OptionValueType::INT && option.type != CLI_v2::OptionValueType::UINT) continue;
            ++checked;
            for (const auto& name : option.names) {
                // One-letter names take a single dash and longer names two, so a short name such
                // as j becomes -j.
                const std::string dashed = (name.size() == 1 ? "-" : "--") + name;
                SCOPED_TRACE(tool + " " + dashed);
                const std::vector<std::pair<std::vector<std::string>, int64_t>> negatives = {
                    {{dashed, "-1"}, -1}, {{dashed + "=-5"}, -5}, {{dashed, "-3e0"}, -3}, {{dashed, "-0"}, 0}};
                for (const auto& [words, value] : negatives) {
                    std::vector<std::string> line{tool};
                    line.insert(line.end(), words.begin(), words.end());
                    if (option.type == CLI_v2::OptionValueType::INT) {
                        // An INT option stores the number as a 64-bit OptionValue, whatever its
                        // spelling.
                        EXPECT_EQ(Parse(line).Find(name)->value, CLI_v2::OptionValue{value}) << words.back();
                    } else {
                        // The word quoted in the error is the value text. For the joined form it
                        // is what follows the '=', so "-j=-5" gives "-5".
                        const std::string word = words.size() == 1 ? words[0].substr(dashed.size() + 1) : words[1];
                        EXPECT_EQ(ErrorMessageOf<std::exception>([&] { Parse(line); }),
                                  "[vkcore] command line parser ERROR: negative value " + word +
                                      " is not allowed for option '" + name + "'\n")
                            << words.back();
                    }
                }
                // Range checks apply only to INT options.
                if (option.type != CLI_v2::OptionValueType::INT) continue;
                // 2147483648 is one past the largest 32-bit signed value and -2147483649 one below
                // the smallest. Both are refused, and the message names the option as it was
                // spelled.
                EXPECT_EQ(ErrorMessageOf<std::exception>([&] {
                              Parse({tool, dashed, "2147483648"});
                          }),
                          number + "'2147483648' to number for option " + dashed + ", value is out of range.");
                EXPECT_EQ(ErrorMessageOf<std::exception>([&] {
                              Parse({tool, dashed + "=-2147483649"});
                          }),
                          number + "'-2147483649' to number for option " + dashed + ", value is out of range.");
                // The two 32-bit limits themselves are accepted and kept unchanged.
                EXPECT_EQ(Parse({tool, dashed + "=2147483647"}).Find(name)->value,
                          CLI_v2::OptionValue{int64_t{2147483647}});
                EXPECT_EQ(Parse({tool, dashed, "-2147483648"}).Find(name)->value,
                          CLI_v2::OptionValue{int64_t{-2147483648}});
            }
        }
    }
    // At least split's chunk-size, three finder integers and num-threads, and undo's two.
    EXPECT_GE(checked, 7);
}

TEST(SplitSettings, ValuesOfTheWrongKindAreRefusedInOrder)
{
    // Each case adds one value of the wrong kind to otherwise good results, so the error comes
    // from the settings constructor converting it, not from the parser.
    const std::string prefix = "[vkcore] command line option ERROR: ";
    struct Case
    {
        const char* name;
        CLI_v2::OptionValue value;
        std::string expected;
    };
    const Case cases[] = {
        {"serial", int64_t{1}, prefix + "cannot convert value to bool"},
        {"chunk-size", 5.0, prefix + "cannot convert value to integer"},
        {"chunk-size", int64_t{1} << 40, prefix + "value 1099511627776 is out of range for a 32-bit integer"},
        {"algorithm", true, prefix + "cannot convert value to string"},
        {"min-rq", int64_t{1}, prefix + "cannot convert value to double"},
    };
    for (const auto& c : cases) {
        // Fresh results for each case, so that only the one bad value is present.
        auto results = Parse({"split", "a", "b", "c"});
        results.Add(c.name, c.value, CLI_v2::ResultSource::COMMAND_LINE);
        // The settings object is a temporary built inside the lambda; only the thrown message is
        // checked.
        EXPECT_EQ(ErrorMessageOf<std::exception>([&] { SplitSettings{results}; }), c.expected) << c.name;
    }
    // Results of another tool lack split's options.
    EXPECT_EQ(ErrorMessageOf<std::exception>([] { SplitSettings{CLI_v2::Results{"split"}}; }),
              "[vkcore] command line results ERROR: unknown option, with name(s):\n  serial\n");
}

TEST(UndoSettings, DefaultsAndEveryOptionGiven)
{
    // Undo takes two positional files and has no finder or algorithm options.
    const UndoSettings defaults{Parse({"undo", "in.bam", "out.bam"})};
    EXPECT_EQ(defaults.commandLine, "undo in.bam out.bam");
    EXPECT_FALSE(defaults.serial);
    EXPECT_FALSE(defaults.stderrJsonLog);
    // Same chunk-size default as split.
    EXPECT_EQ(defaults.chunkSize, 5);
    EXPECT_EQ(defaults.positionalFiles, (std::vector<std::string>{"in.bam", "out.bam"}));

    // Every processor when none is asked for.
    EXPECT_EQ(defaults.numThreads, static_cast<uint32_t>(std::max(1, get_nprocs())));

    const UndoSettings given{
        Parse({"undo", "--serial", "--stderr-json-log", "--chunk-size", "-3", "-j", "2", "in.bam", "out.bam"})};
    EXPECT_TRUE(given.serial);
    EXPECT_TRUE(given.stderrJsonLog);
    EXPECT_EQ(given.chunkSize, -3);
    EXPECT_EQ(given.numThreads, 2U);
}

TEST(UndoSettings, ValuesOfTheWrongKindAreRefused)
{
    auto results = Parse({"undo", "a", "b"});
    // Both added values are of a kind their option does not take, so only the first one read can
    // show in the message.
    results.Add("stderr-json-log", std::string{"yes"}, CLI_v2::ResultSource::COMMAND_LINE);
    results.Add("chunk-size", uint64_t{5}, CLI_v2::ResultSource::COMMAND_LINE);
    // "stderr-json-log" is read before "chunk-size".
    EXPECT_EQ(ErrorMessageOf<std::exception>([&] { UndoSettings{results}; }),
              "[vkcore] command line option ERROR: cannot convert value to bool");
}
