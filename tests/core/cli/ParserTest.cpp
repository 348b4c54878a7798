/*
 * Checks the command line parser and the pieces it uses. CommandLineParser turns command-line
 * words into Results for TestInterface. OptionValueFromString reads one word as a value of a given
 * type, Results stores values by name, and the OptionValueTo* functions read a stored value back
 * as one C++ type. Each Parse call prepends the program word "tool". Errors come with two
 * prefixes: the parser's own for missing, negative or unknown words, and the string utility's for
 * text that does not read as an in-range number.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/sysinfo.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/cli/BuiltinOptions.h"
#include "core/cli/CommandLineErrors.h"
#include "core/cli/CommandLineParser.h"
#include "core/cli/OptionValueConversion.h"
#include "core/cli/OptionValueParser.h"
#include "core/utility/StringUtils.h"
#include "tests/support/ExpectError.h"

using namespace Veskor::CLI_v2;
using internal::CommandLineParser;
using internal::OptionValueFromString;
using Veskor::TestSupport::ErrorMessageOf;

namespace {

// Option definitions shared by the tests; Results are looked up through these same Option objects.
const Option Serial{R"({"names": ["serial"], "description": "d"})"};
// An INT option, used both for signed values and for the 32-bit range the parser enforces.
const Option ChunkSize{R"({"names": ["chunk-size"], "description": "d", "type": "int", "default": 5})"};
const Option MinRq{R"({"names": ["min-rq"], "description": "d", "type": "float", "default": 0.99})"};
// UINT with no default, so asking for its result without giving it throws.
const Option Count{R"({"names": ["c", "count"], "description": "d", "type": "uint"})"};
const Option Label{R"({"names": ["l", "label"], "description": "d", "type": "string"})"};
// Two single-letter switches for clusters such as -xy.
const Option X{R"({"names": ["x"], "description": "d"})"};
const Option Y{R"({"names": ["y"], "description": "d"})"};

// Builds the interface every Parse call uses: seven user options plus the built-ins, such as
// -j/--num-threads, --log-level and --log-file.
Interface TestInterface()
{
    Interface interface {
        "tester", "tests", "1.0"
    };
    interface.AddOptions({Serial, ChunkSize, MinRq, Count, Label, X, Y});
    return interface;
}

// Takes the words by value so the program word can be inserted at the front without touching the
// caller's list.
Results Parse(std::vector<std::string> words)
{
    words.insert(words.begin(), "tool");
    return CommandLineParser{TestInterface()}.Parse(words);
}

// Parses the words and returns the message of whatever std::exception is thrown.
std::string ParseError(const std::vector<std::string>& words)
{
    return Veskor::TestSupport::ErrorMessageOf<std::exception>([&] { Parse(words); });
}

// Builds a parser error exactly as the parser throws it, with prefix and trailing newline; string
// utility messages have no trailing newline.
std::string ParserMessage(const std::string& message)
{
    return "[vkcore] command line parser ERROR: " + message + "\n";
}

}  // namespace

TEST(CommandLineParser, ToolWordAloneGivesDefaults)
{
    const auto results = Parse({});
    // With nothing after the program word, there are no positional arguments and every option with
    // a default reports source DEFAULT.
    EXPECT_EQ(results.InputCommandLine(), "tool");
    EXPECT_TRUE(results.PositionalArguments().empty());
    EXPECT_EQ(OptionValueToInt(results[ChunkSize]), 5);
    EXPECT_EQ(results[ChunkSize].source, ResultSource::DEFAULT);
    EXPECT_FALSE(OptionValueToBool(results[Serial]));
    EXPECT_EQ(OptionValueToString(results[BuiltinOptions().logLevel]), "WARN");
    EXPECT_EQ(OptionValueToString(results[BuiltinOptions().logFile]), "");
    // Looking up an option that has no default and was not given throws instead of returning an
    // empty value.
    EXPECT_THROW(results[Count], std::invalid_argument);  // no default, not given
}

TEST(CommandLineParser, EveryValueSpellingRecordsTheSameValue)
{
    // Separate, glued, '=' and long forms of -j/--num-threads; all five record 8 as a UINT with
    // source COMMAND_LINE.
    const std::vector<std::vector<std::string>> spellings = {
        {"-j", "8"}, {"-j8"}, {"-j=8"}, {"--num-threads", "8"}, {"--num-threads=8"}};
    for (const auto& words : spellings) {
        const auto results = Parse(words);
        const auto& result = results[BuiltinOptions().numThreads];
        EXPECT_EQ(result.value, OptionValue{uint64_t{8}}) << words.front();
        EXPECT_EQ(result.source, ResultSource::COMMAND_LINE);
        // Both names share one Result.
        EXPECT_EQ(results.Find("j"), results.Find("num-threads"));
    }
}

// A negative number is a value where the option takes one, INT and FLOAT options, in every form.
// A UINT option refuses one in every form, "-0" included, with the negative-value message; a text
// option refuses one as the next element, which after '=' or glued to a letter is its text.
TEST(CommandLineParser, NegativeNumbersWhereTheOptionTakesThem)
{
    // Expected message for a word refused because it starts with '-' where a value belongs.
    const auto negative = [](const std::string& word, const std::string& option) {
        return ParserMessage("negative value " + word + " is not allowed for option '" + option + "'");
    };
    // Expected message for a word that fails number conversion. The option is written with - when
    // its name is one letter and with -- otherwise.
    const auto number = [](const std::string& word, const std::string& option) {
        return "[vkcore] string utility ERROR: cannot convert string '" + word + "' to number for option " + option;
    };
    struct Case
    {
        std::vector<std::string> words;
        std::string expected;
    };
    // For the UINT options j and c, every spelling of a negative is refused before conversion,
    // even -0, -1k and a number too long for any type. A blank after '=' does not hide the sign.
    // For the text options log-file, log-level and l, a separate element such as -5 or -0.5 gets
    // the same negative message. The chunk-size cases show the 32-bit bound: 2147483648 is one
    // past the int32 maximum, -2147483649 one below the minimum, and 3e9 and 4g are 3 and 4
    // billion.
    const Case cases[] = {
        {{"-j", "-5"}, negative("-5", "j")},
        {{"-j-5"}, negative("-5", "j")},
        {{"-j=-5"}, negative("-5", "j")},
        {{"--num-threads=-2"}, negative("-2", "num-threads")},
        {{"--num-threads", "-2"}, negative("-2", "num-threads")},
        {{"-j", "-0"}, negative("-0", "j")},
        {{"-j-0"}, negative("-0", "j")},
        {{"-j=-0"}, negative("-0", "j")},
        {{"--num-threads=-0"}, negative("-0", "num-threads")},
        {{"-xj-0"}, negative("-0", "j")},
        {{"-xj", "-0"}, negative("-0", "j")},
        {{"-j", "-1e3"}, negative("-1e3", "j")},
        {{"-j=-1e3"}, negative("-1e3", "j")},
        {{"-j", "-1k"}, negative("-1k", "j")},
        {{"-j", "-99999999999999999999"}, negative("-99999999999999999999", "j")},
        {{"-j=-99999999999999999999"}, negative("-99999999999999999999", "j")},
        {{"-c", "-4"}, negative("-4", "c")},
        {{"--count= -4"}, negative(" -4", "count")},
        {{"--log-file", "-5"}, negative("-5", "log-file")},
        {{"--log-level", "-5"}, negative("-5", "log-level")},
        {{"-l", "-0.5"}, negative("-0.5", "l")},
        {{"--label", "-5"}, negative("-5", "label")},
        // The value check comes first: the word is never read as a number.
        {{"-j", "-5x"}, negative("-5x", "j")},
        {{"--chunk-size=2147483648"}, number("2147483648", "--chunk-size") + ", value is out of range."},
        {{"--chunk-size", "-2147483649"}, number("-2147483649", "--chunk-size") + ", value is out of range."},
        {{"--chunk-size", "3e9"}, number("3e9", "--chunk-size") + ", value is out of range."},
        {{"--chunk-size", "4g"}, number("4g", "--chunk-size") + ", value is out of range."},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseError(c.words), c.expected) << c.words.back();

    // For INT and FLOAT options a negative is a value both as the next element and after '=',
    // exponents included: -5e0 and -.5e1 both give -5.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"--chunk-size", "-5"}, {"--chunk-size=-5"}, {"--chunk-size", "-5e0"}, {"--chunk-size=-.5e1"}}) {
        EXPECT_EQ(OptionValueToInt(Parse(words)[ChunkSize]), -5) << words.back();
    }
    // chunk-size takes exactly -2147483648 to 2147483647, and -0 reads as 0.
    EXPECT_EQ(OptionValueToInt(Parse({"--chunk-size", "-2147483648"})[ChunkSize]), -2147483648);
    EXPECT_EQ(OptionValueToInt(Parse({"--chunk-size", "-0"})[ChunkSize]), 0);
    EXPECT_EQ(OptionValueToInt(Parse({"--chunk-size", "2147483647"})[ChunkSize]), 2147483647);
    for (const auto& words : std::vector<std::vector<std::string>>{{"--min-rq", "-0.5"}, {"--min-rq=-.5"}}) {
        EXPECT_DOUBLE_EQ(OptionValueToDouble(Parse(words)[MinRq]), -0.5) << words.back();
    }
    // Glued or after '=', a negative-looking word is plain text for a string option.
    EXPECT_EQ(OptionValueToString(Parse({"--label=-5"})[Label]), "-5");
    EXPECT_EQ(OptionValueToString(Parse({"-l-5"})[Label]), "-5");
}

TEST(CommandLineParser, HiddenNameSharesTheVisibleOnesResult)
{
    // --logLevel is a hidden name of log-level; setting it changes the result looked up through
    // the visible option.
    const auto results = Parse({"--logLevel", "DEBUG"});
    EXPECT_EQ(OptionValueToString(results[BuiltinOptions().logLevel]), "DEBUG");
    EXPECT_EQ(results[BuiltinOptions().logLevel].source, ResultSource::COMMAND_LINE);
    // Choices are help text only.
    EXPECT_EQ(OptionValueToString(Parse({"--log-level", "WARNING"})[BuiltinOptions().logLevel]), "WARNING");
}

TEST(CommandLineParser, Switches)
{
    // A switch never takes the next element as its value, so "false" becomes a positional argument
    // and the switch is true. Only a value after '=' sets it, and that value is read
    // case-insensitively.
    const auto afterSwitch = Parse({"--serial", "false"});
    EXPECT_TRUE(OptionValueToBool(afterSwitch[Serial]));
    EXPECT_EQ(afterSwitch.PositionalArguments(), (std::vector<std::string>{"false"}));
    EXPECT_FALSE(OptionValueToBool(Parse({"--serial=false"})[Serial]));
    EXPECT_FALSE(OptionValueToBool(Parse({"--serial=OFF"})[Serial]));
    EXPECT_TRUE(OptionValueToBool(Parse({"--serial=On"})[Serial]));
    // A word that is neither a true nor a false spelling after '=' is an error.
    EXPECT_EQ(ParseError({"--serial=maybe"}), ParserMessage("value 'maybe' is unexpected after a switch"));

    const auto cluster = Parse({"-xy"});
    EXPECT_TRUE(OptionValueToBool(cluster[X]));
    EXPECT_TRUE(OptionValueToBool(cluster[Y]));
}

TEST(CommandLineParser, ClusterEndingInAValueOption)
{
    // x is a switch, and j takes the rest of the cluster, 4, as its value.
    const auto glued = Parse({"-xj4"});
    EXPECT_TRUE(OptionValueToBool(glued[X]));
    EXPECT_EQ(glued[BuiltinOptions().numThreads].value, OptionValue{uint64_t{4}});
    // A value-taking letter that ends a cluster takes the next element.
    const auto separate = Parse({"-xj", "6", "in"});
    EXPECT_EQ(separate[BuiltinOptions().numThreads].value, OptionValue{uint64_t{6}});
    EXPECT_EQ(separate.PositionalArguments(), (std::vector<std::string>{"in"}));
}

TEST(CommandLineParser, PositionalArguments)
{
    // Words not starting with '-', the empty word and a lone '-' are positional. "--" ends option
    // parsing, so the later -x and --serial are positional too and x stays false.
    const auto results = Parse({"a-b", "in.bam", "", "-", "--chunk-size", "7", "--", "-x", "--serial"});
    EXPECT_EQ(results.PositionalArguments(), (std::vector<std::string>{"a-b", "in.bam", "", "-", "-x", "--serial"}));
    EXPECT_FALSE(OptionValueToBool(results[X]));
    EXPECT_EQ(OptionValueToInt(results[ChunkSize]), 7);
    // The input line joins the words with single spaces, so the empty word leaves two spaces in a
    // row.
    EXPECT_EQ(results.InputCommandLine(), "tool a-b in.bam  - --chunk-size 7 -- -x --serial");
    // After "--", even a negative number is positional.
    EXPECT_EQ(Parse({"--", "-5"}).PositionalArguments(), (std::vector<std::string>{"-5"}));
}

TEST(CommandLineParser, LaterValueWins)
{
    // A repeated option keeps its last value, whatever the spelling.
    EXPECT_EQ(OptionValueToInt(Parse({"--chunk-size", "3", "--chunk-size=9"})[ChunkSize]), 9);
}

TEST(CommandLineParser, SeparateValueChecks)
{
    EXPECT_EQ(OptionValueToInt(Parse({"--chunk-size", "-5"})[ChunkSize]), -5);
    EXPECT_DOUBLE_EQ(OptionValueToDouble(Parse({"--min-rq", "-0.5"})[MinRq]), -0.5);
    EXPECT_EQ(OptionValueToString(Parse({"--log-file", "-"})[BuiltinOptions().logFile]), "-");
    EXPECT_EQ(OptionValueToString(Parse({"-l", ""})[Label]), "");
}

TEST(CommandLineParser, Errors)
{
    struct Case
    {
        std::vector<std::string> words;
        // The whole message is compared because parser and string utility messages differ in
        // prefix and trailing newline.
        std::string expected;
    };
    // As a separate element, a dash followed by a letter or '.' is not taken as a value, so -.5
    // counts as a missing value even for the FLOAT min-rq; only a digit after the dash makes it a
    // number. A lone '-' is refused for a number option. -5 where no value is awaited is read as
    // the short option 5. In a cluster, the unknown name reported is everything after the last
    // known letter. Non-printing bytes appear escaped in conversion messages.
    const Case cases[] = {
        {{"-j", "-5"}, ParserMessage("negative value -5 is not allowed for option 'j'")},
        {{"--log-file", "-x"}, ParserMessage("value is missing for option 'log-file'")},
        {{"--min-rq", "-e"}, ParserMessage("value is missing for option 'min-rq'")},
        {{"--min-rq", "-.5"}, ParserMessage("value is missing for option 'min-rq'")},
        {{"--chunk-size", "-.5"}, ParserMessage("value is missing for option 'chunk-size'")},
        {{"--num-threads"}, ParserMessage("value is missing for option 'num-threads'")},
        {{"-j"}, ParserMessage("value is missing for option 'j'")},
        {{"--chunk-size", "-"}, ParserMessage("single dash value '-' is not allowed for option 'chunk-size'")},
        {{"-5"}, ParserMessage("unknown option '5'")},
        {{"--=x"}, ParserMessage("unknown option ''")},
        {{"--bogus"}, ParserMessage("unknown option 'bogus'")},
        {{"-xz"}, ParserMessage("unknown option 'z'")},
        {{"-\xc3\xa9"}, ParserMessage("unknown option '\xc3\xa9'")},
        {{"-x\xe2\x82\xacz"}, ParserMessage("unknown option '\xe2\x82\xacz'")},
        {{"--chunk-size=5x"},
         "[vkcore] string utility ERROR: cannot convert string '5x' to number for option --chunk-size: 'x' "
         "follows the number"},
        {{"-c", "4.5"},
         "[vkcore] string utility ERROR: cannot convert string '4.5' to number for option -c: '.5' "
         "follows the number"},
        {{"--count=2\x1b[2J"},
         "[vkcore] string utility ERROR: cannot convert string '2\\x1b[2J' to number for "
         "option --count: '\\x1b[2J' follows the number"},
        {{"--chunk-size="},
         "[vkcore] string utility ERROR: cannot convert empty string to number for option "
         "--chunk-size."},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseError(c.words), c.expected) << c.words.front();
    // An empty word list, without even the program word, is a parser error.
    EXPECT_THROW(CommandLineParser{TestInterface()}.Parse({}), internal::CommandLineParserException);
}

// Every word that reads whole as a number reads as it always did.
TEST(OptionValueParser, Numbers)
{
    struct Case
    {
        OptionValueType type;
        std::string text;
        OptionValue expected;
    };
    // Blanks around the number, a '+' sign, exponents and the multipliers k (either case), M and g
    // are accepted. An integer type takes a fraction only together with an exponent and truncates
    // toward zero, so -2.9e0 gives -2. Only FLOAT reads hex, including hex exponents: 0x1p-1 is 1
    // × 2^-1 = 0.5. UINT reaches 18446744073709551615, the largest uint64_t. STRING passes -x
    // through unchanged and BOOL reads TRUE.
    const Case cases[] = {
        {OptionValueType::INT, "4", int64_t{4}},
        {OptionValueType::INT, " 4", int64_t{4}},
        {OptionValueType::INT, "4 ", int64_t{4}},
        {OptionValueType::INT, "\t4\n", int64_t{4}},
        {OptionValueType::INT, "+4", int64_t{4}},
        {OptionValueType::INT, "-1", int64_t{-1}},
        {OptionValueType::INT, "2k", int64_t{2000}},
        {OptionValueType::INT, "2K ", int64_t{2000}},
        {OptionValueType::INT, "1e3", int64_t{1000}},
        {OptionValueType::INT, "1.5e3", int64_t{1500}},
        {OptionValueType::INT, "-2.9e0", int64_t{-2}},
        {OptionValueType::INT, "3M", int64_t{3000000}},
        {OptionValueType::INT, "2g", int64_t{2000000000}},
        {OptionValueType::UINT, "4g", uint64_t{4000000000}},
        {OptionValueType::INT, "-0", int64_t{0}},
        {OptionValueType::UINT, "18446744073709551615", std::numeric_limits<uint64_t>::max()},
        {OptionValueType::UINT, "7", uint64_t{7}},
        {OptionValueType::UINT, "1E2", uint64_t{100}},
        {OptionValueType::FLOAT, "1.5k", 1500.0},
        {OptionValueType::FLOAT, "1.5K", 1500.0},
        {OptionValueType::FLOAT, "0.5", 0.5},
        {OptionValueType::FLOAT, ".5", 0.5},
        {OptionValueType::FLOAT, "5.", 5.0},
        {OptionValueType::FLOAT, "0.99", 0.99},
        {OptionValueType::FLOAT, " 0.99 ", 0.99},
        {OptionValueType::FLOAT, "-0.5", -0.5},
        {OptionValueType::FLOAT, "2e-3", 0.002},
        {OptionValueType::FLOAT, "1e3", 1000.0},
        {OptionValueType::FLOAT, "0x10", 16.0},
        {OptionValueType::FLOAT, " -0x1p-1 ", -0.5},
        {OptionValueType::FLOAT, "0X1p-1", 0.5},
        {OptionValueType::FLOAT, "+0X1P3", 8.0},
        {OptionValueType::STRING, "-x", std::string{"-x"}},
        {OptionValueType::BOOL, "TRUE", true},
    };
    // The third argument is the option name used in error messages.
    for (const auto& c : cases) EXPECT_EQ(OptionValueFromString(c.type, c.text, "n"), c.expected) << c.text;
}

// A number followed by anything but a multiplier, an exponent or blanks is refused: read as its
// prefix, "0,99" would be 0 and "-j 0x10" all processors.
TEST(OptionValueParser, TextAfterTheNumberIsRefused)
{
    struct Case
    {
        OptionValueType type;
        std::string text;
        std::string after;  // what the message says follows the number
    };
    // The quoted trailing text starts where reading stopped. UINT and INT stop at '.' and at the x
    // of a hex prefix because they read neither fractions without an exponent nor hex. An exponent
    // with no digits stays as text, as in 1e and 1e+. A multiplier cannot follow an exponent, a
    // hex number or a blank.
    const Case cases[] = {
        {OptionValueType::FLOAT, "0,99", ",99"},   {OptionValueType::UINT, "4.5", ".5"},
        {OptionValueType::UINT, "2#", "#"},        {OptionValueType::UINT, "0x10", "x10"},
        {OptionValueType::UINT, "2 3", " 3"},      {OptionValueType::FLOAT, "1ex", "ex"},
        {OptionValueType::INT, "5ex", "ex"},       {OptionValueType::INT, "5x", "x"},
        {OptionValueType::INT, "12.7", ".7"},      {OptionValueType::INT, "1.5k", ".5k"},
        {OptionValueType::INT, "4.", "."},         {OptionValueType::FLOAT, "0x10k", "k"},
        {OptionValueType::FLOAT, "1e3K", "K"},     {OptionValueType::INT, "2 K", " K"},
        {OptionValueType::FLOAT, "1e", "e"},       {OptionValueType::UINT, "1e+", "e+"},
        {OptionValueType::FLOAT, "0.5.5", ".5"},   {OptionValueType::INT, "3MM", "MM"},
        {OptionValueType::FLOAT, "1.0f", "f"},     {OptionValueType::INT, "7\x1b[2J", "\\x1b[2J"},
        {OptionValueType::FLOAT, "0.9 9", " 9"},   {OptionValueType::UINT, "1_000", "_000"},
        {OptionValueType::FLOAT, "1e5e5", "e5"},   {OptionValueType::INT, "-1-", "-"},
        {OptionValueType::FLOAT, "0x1p3,5", ",5"}, {OptionValueType::INT, "0x1e", "x1e"},
    };
    // Each text must be refused with invalid_argument; the expected text escapes non-printing
    // bytes the same way the message does.
    for (const auto& c : cases) {
        try {
            OptionValueFromString(c.type, c.text, "min-rq");
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string{e.what()},
                      "[vkcore] string utility ERROR: cannot convert string '" + Veskor::Utility::EscapedText(c.text) +
                          "' to number for option --min-rq: '" + c.after + "' follows the number");
        }
    }
    // Through the parser, -c is written with one dash, and hex is refused for UINT just as when
    // converted alone.
    EXPECT_THAT(ParseError({"-c", "0x10"}), testing::HasSubstr("'0x10' to number for option -c: 'x10' follows"));
}

TEST(OptionValueParser, NumbersOutOfRangeAreRefused)
{
    struct Case
    {
        OptionValueType type;
        std::string text;
    };
    // INT overflows at 2^63 = 9223372036854775808 and UINT at 2^64. 10000000000G is 10^19, past
    // INT, and 20000000000g is 2 × 10^19, past UINT. For FLOAT, 308 nines times a thousand exceeds
    // the double range, as does 1e400.
    const Case outOfRange[] = {
        {OptionValueType::INT, "9223372036854775808"},
        {OptionValueType::INT, "10000000000G"},
        {OptionValueType::INT, "1e19"},
        {OptionValueType::INT, "1e999"},
        {OptionValueType::UINT, "18446744073709551616"},
        {OptionValueType::UINT, "20000000000g"},
        {OptionValueType::FLOAT, "1e999"},
        {OptionValueType::FLOAT, std::string(308, '9') + "k"},
        {OptionValueType::FLOAT, "1e400"},
    };
    for (const auto& c : outOfRange) {
        try {
            OptionValueFromString(c.type, c.text, "j");
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string{e.what()}, "[vkcore] string utility ERROR: cannot convert string '" + c.text +
                                                 "' to number for option -j, value is out of range.");
        }
    }
    // A negative number for an unsigned option is refused as negative, not as too large, "-0" too.
    for (const std::string text : {"-5", "-0", "-1e5", "-1.5e0", "-0e0", "-2k", "-18446744073709551616"}) {
        // UINT reports any leading '-' as a parser error about a negative value, even -0, -0e0 and
        // a magnitude beyond 2^64, so the sign is checked before the range.
        EXPECT_EQ(ErrorMessageOf<internal::CommandLineParserException>(
                      [&] { OptionValueFromString(OptionValueType::UINT, text, "j"); }),
                  ParserMessage("negative value " + text + " is not allowed for option 'j'"))
            << text;
    }
}

TEST(OptionValueParser, TextWithoutANumber)
{
    // None of these words starts with a number, so nan, inf, a bare sign, a bare '.', a bare
    // multiplier and a blank all throw for every numeric type.
    for (const std::string text : {"abc", "nan", "inf", "k", "-", "+", ".", "e3", " ", "- 5", ".e1"}) {
        for (const auto type : {OptionValueType::INT, OptionValueType::UINT, OptionValueType::FLOAT}) {
            EXPECT_THROW(OptionValueFromString(type, text, "n"), std::exception) << text;
        }
    }
    // No number starts these words, so nothing "follows the number": an integer has no digits
    // before a fraction, which it does not take.
    const std::pair<OptionValueType, std::string> words[] = {
        {OptionValueType::INT, "abc"}, {OptionValueType::INT, ".5"},    {OptionValueType::UINT, ".5"},
        {OptionValueType::INT, "-.5"}, {OptionValueType::UINT, "+.5k"}, {OptionValueType::FLOAT, ".e1"},
    };
    // With no number at the start, the message ends at the option name without a "follows the
    // number" clause. .e1 has no digits at all.
    for (const auto& [type, text] : words) {
        try {
            OptionValueFromString(type, text, "chunk-size");
            ADD_FAILURE() << text << " was accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string{e.what()}, "[vkcore] string utility ERROR: cannot convert string '" + text +
                                                 "' to number for option --chunk-size");
        }
    }
    // An OptionValueType value the converter does not handle is a parser error.
    EXPECT_THROW(OptionValueFromString(static_cast<OptionValueType>(7), "1", "n"),
                 internal::CommandLineParserException);
}

TEST(Results, LookupAndAdd)
{
    // AddDefault registers one result under both a and alpha, and Add by one name then replaces
    // it, so either name sees the COMMAND_LINE value.
    Results results{"tool"};
    results.AddDefault({"a", "alpha"}, int64_t{1});
    results.Add("alpha", int64_t{2}, ResultSource::COMMAND_LINE);
    const Option alpha{R"({"names": ["a", "alpha"], "description": "d"})"};
    EXPECT_EQ(results[alpha].value, OptionValue{int64_t{2}});
    EXPECT_EQ(results.Find("a")->source, ResultSource::COMMAND_LINE);
    // Adding under a name not yet known creates a new result.
    results.Add("new", std::string{"v"}, ResultSource::DEFAULT);
    EXPECT_EQ(OptionValueToString(*results.Find("new")), "v");

    // Lookup by Option uses only the visible names. The hidden name a already holds a result, yet
    // the lookup throws, and the message lists only m and missing.
    const Option missing{R"({"names": ["m", "missing"], "names.hidden": ["a"], "description": "d"})"};
    try {
        results[missing];
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string{e.what()},
                  "[vkcore] command line results ERROR: unknown option, with name(s):\n  m\n  missing\n");
    }
}

TEST(Results, NumThreads)
{
    // With the default 0, NumThreads gives the processor count, and it caps larger requests at
    // that count.
    const auto processors = static_cast<uint32_t>(get_nprocs());
    ASSERT_GT(processors, 0u);
    EXPECT_EQ(Parse({}).NumThreads(), processors);
    EXPECT_EQ(Parse({"-j", "1"}).NumThreads(), 1u);
    // processors + 1 is above the count, so the result is capped to processors.
    EXPECT_EQ(Parse({"-j", std::to_string(processors + 1)}).NumThreads(), processors);
    // Far beyond 32 bits still means "all processors", not its low bits.
    EXPECT_EQ(Parse({"-j", "4294967297"}).NumThreads(), processors);
}

TEST(OptionValueConversion, AcceptedAlternativesAndErrors)
{
    // Narrower integer types convert, and -2147483648, the smallest int32_t, is still in range.
    EXPECT_EQ(OptionValueToInt(OptionValue{int8_t{-3}}), -3);
    EXPECT_EQ(OptionValueToInt(OptionValue{int64_t{-2147483648}}), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(OptionValueToUnsigned(OptionValue{uint16_t{65535}}), 65535u);
    EXPECT_TRUE(OptionValueToBool(OptionValue{true}));
    EXPECT_DOUBLE_EQ(OptionValueToDouble(OptionValue{0.5}), 0.5);

    struct Case
    {
        std::function<void()> convert;
        std::string expected;
    };
    const std::string prefix = "[vkcore] command line option ERROR: ";
    // No conversion crosses kinds: an int64 1 is not a bool, a uint64 is not an int and a double
    // is not an int. 5000000000 exceeds int32, and 4294967296 is 2^32, one past the uint32
    // maximum.
    const Case cases[] = {
        {[] { OptionValueToBool(OptionValue{int64_t{1}}); }, prefix + "cannot convert value to bool"},
        {[] { OptionValueToInt(OptionValue{uint64_t{1}}); }, prefix + "cannot convert value to integer"},
        {[] { OptionValueToInt(OptionValue{1.0}); }, prefix + "cannot convert value to integer"},
        {[] { OptionValueToUnsigned(OptionValue{int64_t{1}}); }, prefix + "cannot convert value to unsigned integer"},
        {[] { OptionValueToDouble(OptionValue{int64_t{1}}); }, prefix + "cannot convert value to double"},
        {[] { OptionValueToString(OptionValue{true}); }, prefix + "cannot convert value to string"},
        {[] { OptionValueToInt(OptionValue{int64_t{5000000000}}); },
         prefix + "value 5000000000 is out of range for a 32-bit integer"},
        {[] { OptionValueToUnsigned(OptionValue{uint64_t{4294967296}}); },
         prefix + "value 4294967296 is out of range for a 32-bit unsigned integer"},
    };
    // Each error must be a runtime_error with exactly the expected message; a conversion that
    // succeeds fails the test and reports that message.
    for (const auto& c : cases) {
        try {
            c.convert();
            ADD_FAILURE() << c.expected;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string{e.what()}, c.expected);
        }
    }
}
