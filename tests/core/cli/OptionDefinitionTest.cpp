/*
 * Checks how a JSON option definition becomes OptionData and how a JSON positional definition
 * becomes a PositionalArgument. It covers which keys are read, what each type defaults to, and how
 * JSON defaults and choices convert to the declared type. It also covers the exact messages a bad
 * definition throws. Errors quote the definition text, and errors from the JSON library are
 * wrapped inside a cannot-parse message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/cli/CommandLineErrors.h"
#include "core/cli/OptionData.h"
#include "core/cli/PositionalArgument.h"
#include "tests/support/ExpectError.h"

using namespace Veskor::CLI_v2;
using internal::OptionData;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Builds OptionData from the definition inside ErrorMessageOf and returns the caught exception's
// message text.
std::string ErrorOf(const std::string& definition)
{
    return Veskor::TestSupport::ErrorMessageOf<std::exception>([&] { OptionData{Option{definition}}; });
}

}  // namespace

TEST(OptionDefinition, SwitchWithoutTypeOrDefaultIsFalse)
{
    // With no type and no default an option is a BOOL switch defaulting to false. It is not hidden
    // and has no hidden names.
    const OptionData data{Option{R"({"names": ["x", "extra"], "description": "d"})"}};
    EXPECT_EQ(data.names, (std::vector<std::string>{"x", "extra"}));
    EXPECT_EQ(data.type, OptionValueType::BOOL);
    EXPECT_EQ(data.defaultValue, OptionValue{false});
    EXPECT_FALSE(data.isHidden);
    EXPECT_TRUE(data.hiddenNames.empty());
}

TEST(OptionDefinition, ReadsEveryKey)
{
    // names may be a single string instead of an array. The parts of a description array are
    // joined with nothing between them, so "Algorithm " must carry its own trailing space.
    const OptionData data{Option{R"({"names": "algo", "names.hidden": ["algorithm"],
        "description": ["Algorithm ", "to use"], "type": "string", "default": "kmer",
        "choices": ["chunk", "align", "kmer"], "choices.hidden": true, "default.hidden": true,
        "hidden": true})"}};
    EXPECT_EQ(data.names, (std::vector<std::string>{"algo"}));
    EXPECT_EQ(data.hiddenNames, (std::vector<std::string>{"algorithm"}));
    EXPECT_EQ(data.description, "Algorithm to use");
    EXPECT_EQ(data.type, OptionValueType::STRING);
    EXPECT_EQ(data.defaultValue, OptionValue{std::string{"kmer"}});
    EXPECT_EQ(data.choices.size(), 3u);
    EXPECT_TRUE(data.isChoicesHidden);
    EXPECT_TRUE(data.isDefaultValueHidden);
    EXPECT_TRUE(data.isHidden);
}

TEST(OptionDefinition, DefaultsByType)
{
    struct Case
    {
        const char* type;
        OptionValueType expected;
        std::optional<OptionValue> defaultValue;
    };
    // Type names match regardless of case and accept several spellings: "Unsigned Integer" is UINT
    // and "DOUBLE" is FLOAT. Numeric types get no default, BOOL gets false, and STRING, FILE and
    // DIR get an empty string.
    const Case cases[] = {
        {"int", OptionValueType::INT, std::nullopt},
        {"Unsigned Integer", OptionValueType::UINT, std::nullopt},
        {"DOUBLE", OptionValueType::FLOAT, std::nullopt},
        {"boolean", OptionValueType::BOOL, OptionValue{false}},
        {"string", OptionValueType::STRING, OptionValue{std::string{}}},
        {"file", OptionValueType::FILE, OptionValue{std::string{}}},
        {"dir", OptionValueType::DIR, OptionValue{std::string{}}},
    };
    for (const auto& c : cases) {
        const OptionData data{
            Option{std::string{R"({"names": ["o"], "description": "d", "type": ")"} + c.type + "\"}"}};
        EXPECT_EQ(data.type, c.expected) << c.type;
        EXPECT_EQ(data.defaultValue, c.defaultValue) << c.type;
    }
}

TEST(OptionDefinition, JsonDefaultsConvertToTheOptionType)
{
    // An int default of 2.7 is truncated to 2, not rounded to 3.
    const OptionData truncated{Option{R"({"names": ["n"], "description": "d", "type": "int", "default": 2.7})"}};
    EXPECT_EQ(truncated.defaultValue, OptionValue{int64_t{2}});
    // A whole JSON number given to a float option becomes the double 5.0.
    const OptionData widened{Option{R"({"names": ["f"], "description": "d", "type": "float", "default": 5})"}};
    EXPECT_EQ(widened.defaultValue, OptionValue{5.0});
    const OptionData unsignedValue{Option{R"({"names": ["u"], "description": "d", "type": "uint", "default": 3})"}};
    EXPECT_EQ(unsignedValue.defaultValue, OptionValue{uint64_t{3}});
    // Choices are converted to the option type just like defaults. With no default given, none is
    // made up, not even the first choice.
    const OptionData unchecked{Option{R"({"names": ["c"], "description": "d", "type": "int", "choices": [1, 2]})"}};
    EXPECT_FALSE(unchecked.defaultValue);
    EXPECT_EQ(unchecked.choices, (std::vector<OptionValue>{int64_t{1}, int64_t{2}}));
}

TEST(OptionDefinition, Errors)
{
    struct Case
    {
        const char* definition;
        const char* expected;
    };
    // A missing or empty names or description gives a required-field message quoting the
    // definition. A default outside the choices names the option by its first name. A bad type
    // name and a default of the wrong JSON type give cannot-parse messages carrying the inner
    // error. The unknown type's own message ends in a newline, so that wrapped message ends with
    // two.
    const Case cases[] = {
        {R"({"names": [], "description": "d"})",
         "[vkcore] command line option ERROR: required field: \"names\" is missing or empty in option "
         "definition:\n{\"names\": [], \"description\": \"d\"}\n"},
        {R"({"names": ["a"], "description": ""})",
         "[vkcore] command line option ERROR: required field: \"description\" is missing or empty in "
         "option definition:\n{\"names\": [\"a\"], \"description\": \"\"}\n"},
        {R"({"names": ["a"], "description": "d", "type": "string", "default": "fast", "choices": ["chunk", "kmer"]})",
         "[vkcore] command line option ERROR: default value: \"fast\" is not among valid choices for "
         "option: a"},
        {R"({"names": ["a"], "description": "d", "type": "number"})",
         "[vkcore] command line option ERROR: cannot parse option definition:\n"
         "{\"names\": [\"a\"], \"description\": \"d\", \"type\": \"number\"}\n"
         "because of JSON error: [vkcore] command line option ERROR: could not determine value type "
         "for \"number\"\n\n"},
        {R"({"names": ["a"], "description": "d", "type": "int", "default": "5"})",
         "[vkcore] command line option ERROR: cannot parse option definition:\n"
         "{\"names\": [\"a\"], \"description\": \"d\", \"type\": \"int\", \"default\": \"5\"}\n"
         "because of JSON error: [json.exception.type_error.302] type must be number, but is string\n"},
        {R"({"names": ["a"], "description": "d", "type": "int", "default": true})",
         "[vkcore] command line option ERROR: cannot parse option definition:\n"
         "{\"names\": [\"a\"], \"description\": \"d\", \"type\": \"int\", \"default\": true}\n"
         "because of JSON error: [json.exception.type_error.302] type must be number, but is boolean\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.definition), c.expected) << c.definition;

    // The definition lacks its closing brace, so only the start of the JSON parse error is
    // checked.
    const std::string malformed = ErrorOf(R"({"names": ["a"], "description": "d")");
    EXPECT_THAT(malformed, StartsWith("[vkcore] command line option ERROR: cannot parse option "
                                      "definition:\n{\"names\": [\"a\"], \"description\": \"d\"\n"
                                      "because of JSON error: [json.exception.parse_error"));
    // A missing field throws the specific MissingOptionFieldException, not just some
    // std::exception.
    EXPECT_THROW(OptionData{Option{R"({"names": [], "description": "d"})"}}, internal::MissingOptionFieldException);
}

TEST(OptionDefinition, IntegerDefaultOutOfRangeIsADefinitionError)
{
    // 1e300 exceeds every integer range and -1.5 is negative for uint. Both fail to convert and
    // surface as definition errors, not as clamped or wrapped values.
    EXPECT_THAT(ErrorOf(R"({"names": ["a"], "description": "d", "type": "int", "default": 1e300})"),
                HasSubstr("cannot parse option definition"));
    EXPECT_THAT(ErrorOf(R"({"names": ["a"], "description": "d", "type": "uint", "default": -1.5})"),
                HasSubstr("cannot parse option definition"));
}

TEST(PositionalArgumentDefinition, ParsesAndDefaults)
{
    // Without type and required keys, an argument is required and of type STRING.
    const PositionalArgument plain{R"({"name": "in", "description": "input"})"};
    EXPECT_EQ(plain.name, "in");
    EXPECT_EQ(plain.description, "input");
    EXPECT_TRUE(plain.required);
    EXPECT_EQ(plain.type, OptionValueType::STRING);

    // Positional type names are case-insensitive too, as "FILE" shows.
    const PositionalArgument optionalFile{
        R"({"name": "out", "description": "output", "type": "FILE", "required": false})"};
    EXPECT_FALSE(optionalFile.required);
    EXPECT_EQ(optionalFile.type, OptionValueType::FILE);
}

TEST(PositionalArgumentDefinition, Errors)
{
    // Returns the message of any std::exception thrown, or "no error", so a definition that
    // wrongly passes fails the comparisons below.
    const auto errorOf = [](const std::string& definition) -> std::string {
        try {
            PositionalArgument{definition};
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_EQ(errorOf(R"({"description": "d"})"),
              "[vkcore] command line argument ERROR: required field: \"name\" is missing or empty in "
              "positional argument definition:\n{\"description\": \"d\"}\n");
    EXPECT_EQ(errorOf(R"({"name": "n"})"),
              "[vkcore] command line argument ERROR: required field: \"description\" is missing or "
              "empty in positional argument definition:\n{\"name\": \"n\"}\n");
    // A name of the wrong JSON type is a parse error, worded "with JSON error" unlike the option's
    // "because of JSON error".
    EXPECT_THAT(errorOf(R"({"name": 3, "description": "d"})"),
                StartsWith("[vkcore] command line argument ERROR: cannot parse definition:\n"
                           "{\"name\": 3, \"description\": \"d\"}\nwith JSON error: "));
}
