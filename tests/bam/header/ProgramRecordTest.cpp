/*
 * Checks that an @PG header line is parsed into a program record and written back. Parsing takes
 * each tab-separated field's first two characters as its tag and the text from the fourth
 * character on as its value. Writing puts the known tags in a fixed order, followed by the other
 * tags sorted by name.
 */
#include "bam/header/ProgramRecord.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace Veskor::BAM {
namespace {

using ::testing::Throws;

TEST(ProgramRecordTest, ParsesFieldsAndWritesThemInFixedOrder)
{
    // Tags may come in any order. Unknown tags, including one with an empty value, are kept as
    // custom tags.
    const auto record = ProgramRecord::FromSam("@PG\tCL:run x\tXY:1\tPP:prev\tVN:1.0\tDS:desc\tPN:name\tID:p1\tAB:");
    EXPECT_EQ(record.Id(), "p1");
    EXPECT_EQ(record.Name(), "name");
    EXPECT_EQ(record.Version(), "1.0");
    EXPECT_EQ(record.Description(), "desc");
    EXPECT_EQ(record.PreviousProgramId(), "prev");
    EXPECT_EQ(record.CommandLine(), "run x");
    EXPECT_EQ(record.CustomTags(), (CustomTags{{"AB", ""}, {"XY", "1"}}));
    // The known tags come out as ID, PN, VN, DS, PP, CL whatever the input order, and the custom
    // tags follow in sorted order.
    EXPECT_EQ(record.ToSam(), "@PG\tID:p1\tPN:name\tVN:1.0\tDS:desc\tPP:prev\tCL:run x\tAB:\tXY:1");
}

TEST(ProgramRecordTest, LineRoundTrips)
{
    struct Case
    {
        std::string line;
        std::string written;
    };
    const Case cases[] = {
        {"@PG\tID:x\tXY:1", "@PG\tID:x\tXY:1"},
        {"@PG\t", "@PG\tID:"},             // empty record still writes its id
        {"@PG\tID=x", "@PG\tID:x"},        // the separator is not checked
        {"@PG\tID:x\tCL:", "@PG\tID:x"},   // empty command line left out
        {"@PG\tIDENT:y", "@PG\tID:NT:y"},  // tag is the first two characters
        {"@PG\tID:a\tID:b", "@PG\tID:b"},  // last value wins
        {"@PG\tID:p1\tVN:1.0\tCL:run x\tXY:1", "@PG\tID:p1\tVN:1.0\tCL:run x\tXY:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ProgramRecord::FromSam(c.line).ToSam(), c.written);
    }
}

TEST(ProgramRecordTest, MalformedLinesFailWithOutOfRange)
{
    // Each of these throws std::out_of_range: a line with no field after @PG, an empty field
    // between two tabs, and a field too short to hold a tag and separator.
    for (const std::string line : {"@PG", "@PG\tID:x\t\tVN:1", "@PG\tI"}) {
        SCOPED_TRACE(line);
        EXPECT_THAT([&] { ProgramRecord::FromSam(line); }, Throws<std::out_of_range>());
    }
}

}  // namespace
}  // namespace Veskor::BAM
