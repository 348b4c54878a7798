/*
 * Tests how report values, tables and whole reports become JSON. It checks each value kind's JSON
 * form, compares printed reports byte for byte with golden files from the test data folder, and
 * checks that each new report gets its own version-4 UUID. It also checks prefixed table and
 * column ids, and that invalid UTF-8 is refused before anything is written.
 */
#include "core/reports/Report.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <variant>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/BuildPaths.h"

using namespace Veskor::Reports;

namespace {

std::string ReadGolden(const std::string& name)
{
    // Binary mode keeps every byte, line endings included, so the golden text compares exactly
    // with what Print writes.
    std::ifstream in{std::string{TARNO_TEST_DATA_DIR} + "/" + name, std::ios::binary};
    // A missing file reads as empty text, so the golden comparison fails as well.
    EXPECT_TRUE(in) << "missing golden file " << name;
    return {std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

std::string Printed(const Report& report)
{
    std::ostringstream out;
    report.Print(out);
    return out.str();
}

}  // namespace

TEST(ReportValueToJson, EachKind)
{
    EXPECT_EQ(ReportValueToJson(ReportValue{}).dump(), "null");
    EXPECT_EQ(ReportValueToJson(ReportValue{int32_t{-5}}).dump(), "-5");
    // Four billion is past the int32_t range: it must come out unsigned, not wrapped negative.
    EXPECT_EQ(ReportValueToJson(ReportValue{uint32_t{4'000'000'000u}}).dump(), "4000000000");
    EXPECT_EQ(ReportValueToJson(ReportValue{std::numeric_limits<int32_t>::min()}).dump(), "-2147483648");
    EXPECT_EQ(ReportValueToJson(ReportValue{0.25}).dump(), "0.25");
    EXPECT_EQ(ReportValueToJson(ReportValue{true}).dump(), "true");
    EXPECT_EQ(ReportValueToJson(ReportValue{std::string{"text"}}).dump(), "\"text\"");
    // A string literal must come out as JSON text, not as a boolean.
    EXPECT_EQ(ReportValueToJson(ReportValue{"literal"}).dump(), "\"literal\"");

    // Signed and unsigned integers must stay distinct JSON number kinds.
    EXPECT_TRUE(ReportValueToJson(ReportValue{uint32_t{1}}).is_number_unsigned());
    EXPECT_TRUE(ReportValueToJson(ReportValue{int32_t{1}}).is_number_integer());
    EXPECT_FALSE(ReportValueToJson(ReportValue{int32_t{1}}).is_number_unsigned());
}

TEST(ReportValue, MovedFromTextIsEmpty)
{
    ReportValue text{std::string(100, 'x')};
    const ReportValue moved{std::move(text)};
    // The moved-from value must still hold text, so the std::get below cannot throw.
    ASSERT_EQ(text.index(), 5u);
    EXPECT_TRUE(std::get<std::string>(text).empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(std::get<std::string>(moved).size(), 100u);
}

TEST(Report, EmptyReportGolden)
{
    Report report{"tarno_empty", "Empty"};
    // A fixed UUID replaces the random one so the printed text can match the golden file.
    report.uuid = "00000000-0000-4000-8000-000000000000";
    EXPECT_EQ(Printed(report), ReadGolden("empty_report.json"));
}

TEST(Report, FullReportGolden)
{
    Report report{"tarno_split", "Split report"};
    report.uuid = "0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b";
    report.datasetUuids = {"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"};
    // Added out of id order: the list keeps insertion order.
    report.AddAttribute("zmws", "ZMWs", uint32_t{3'000'000'000u});
    report.AddAttribute("adapters", "Adapters found", int32_t{-1});
    report.AddAttribute("mean_length", "Mean length", 1234.5);
    // Quotes and non-ASCII characters check escaping and UTF-8 passing through.
    report.AddAttribute("note", "Note \"quoted\" µ", std::string{"naïve"});
    report.AddAttribute("flag", "Flag", false);
    report.AddAttribute("missing", "Missing", ReportValue{});
    report.AddTable(Table{"ligations",
                          "Ligations",
                          {Column{"left", "Left adapter", {int32_t{0}, int32_t{1}}},
                           Column{"count", "Count", {uint32_t{10}, ReportValue{}}}}});
    // A table with no columns is still printed.
    report.AddTable(Table{"empty", "No columns", {}});
    EXPECT_EQ(Printed(report), ReadGolden("full_report.json"));
}

TEST(Report, NewReportsGetDistinctVersion4Uuids)
{
    const Report first{"a", "A"};
    const Report second{"a", "A"};
    EXPECT_THAT(first.uuid,
                ::testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    EXPECT_NE(first.uuid, second.uuid);
}

TEST(TableToJson, PrefixesTableAndColumnIds)
{
    const Table table{"t", "Title", {Column{"c", "Header", {int32_t{1}}}}};
    // The prefix goes before both ids, while header and title stay as given; keys come out sorted.
    EXPECT_EQ(TableToJson(table, "pre.").dump(),
              R"({"columns":[{"header":"Header","id":"pre.c","values":[1]}],"id":"pre.t","title":"Title"})");
}

TEST(Report, InvalidUtf8IsRefused)
{
    Report report{"r", "R"};
    report.AddAttribute("bad", "Bad", std::string{"\xff\xfe"});
    std::ostringstream out;
    EXPECT_THROW(report.Print(out), nlohmann::json::type_error);
    // Empty output shows the whole text is built before any of it is written.
    EXPECT_TRUE(out.str().empty());
}
