#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "finder/BuildSegments.h"
#include "tests/finder/TestHelpers.h"

using namespace Veskor::Deconcat;
using namespace Veskor::Deconcat::Test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A piece as "label[start,end)", with "<left-right>" for inserts: enough to read a layout.
std::string Show(const Segment& s)
{
    std::string text =
        s.label + "[" + std::to_string(s.interval.lower()) + "," + std::to_string(s.interval.upper()) + ")";
    if (s.leftAdapterIndex != -1 || s.rightAdapterIndex != -1)
        text += "<" + std::to_string(s.leftAdapterIndex) + "-" + std::to_string(s.rightAdapterIndex) + ">";
    return text;
}

std::vector<std::string> Show(const std::vector<Segment>& segments)
{
    std::vector<std::string> shown;
    for (const auto& s : segments) shown.push_back(Show(s));
    return shown;
}

SplitStatistics WithAdapters(int32_t count)
{
    SplitStatistics statistics;
    statistics.numAdapters = count;
    return statistics;
}

std::vector<AdapterLocation> At(const std::vector<Loc>& locs)
{
    std::vector<AdapterLocation> out;
    for (const auto& l : locs) out.push_back({l.index, RightOpen(l.start, l.end)});
    return out;
}

}  // namespace

TEST(BuildSegments, WorkedExampleWithBasesAndFlanks)
{
    const std::string read = RandomBases(100, 1);
    const auto segments = BuildSegments(At({{1, 60, 70}, {0, 10, 20}}), read, WithAdapters(2));
    EXPECT_THAT(Show(segments),
                ElementsAre("RANDOM[0,10)", "0[10,20)", "PASSED[20,60)<0-1>", "1[60,70)", "RANDOM[70,100)"));
    const Segment& insert = segments[2];
    EXPECT_TRUE(insert.passed);
    EXPECT_EQ(insert.bases, read.substr(20, 40));
    EXPECT_EQ(segments[1].bases, read.substr(10, 10));
    EXPECT_EQ(segments[4].bases, read.substr(70));
    EXPECT_EQ(insert.leftAdapterInterval, RightOpen(10, 20));
    EXPECT_EQ(insert.rightAdapterInterval, RightOpen(60, 70));
    EXPECT_THAT(Show(insert.leftFlanks), ElementsAre("RANDOM[0,10)", "0[10,20)"));
    EXPECT_THAT(Show(insert.rightFlanks), ElementsAre("1[60,70)", "RANDOM[70,100)"));
    for (const auto& s : segments)
        if (!s.passed) {
            EXPECT_TRUE(s.leftFlanks.empty() && s.rightFlanks.empty()) << Show(s);
        }
}

TEST(BuildSegments, LabelsOfInsertsAndEnds)
{
    struct Case
    {
        std::vector<Loc> locations;
        int32_t adapters;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {{{2, 10, 20}}, 4, {"FAILED[0,10)", "2[10,20)", "FAILED[20,50)"}},
        {{{3, 0, 10}}, 4, {"3[0,10)", "RANDOM[10,50)"}},
        {{{1, 30, 50}}, 4, {"FAILED[0,30)", "1[30,50)"}},
        {{{3, 10, 20}, {2, 30, 40}},
         4,
         {"RANDOM[0,10)", "3[10,20)", "PASSED[20,30)<3-2>", "2[30,40)", "FAILED[40,50)"}},
        {{{0, 10, 20}, {0, 30, 40}},
         4,
         {"RANDOM[0,10)", "0[10,20)", "FAILED[20,30)<0-0>", "0[30,40)", "RANDOM[40,50)"}},
        {{{0, 10, 20}, {2, 30, 40}},
         4,
         {"RANDOM[0,10)", "0[10,20)", "FAILED[20,30)<0-2>", "2[30,40)", "FAILED[40,50)"}},
        {{{-1, 0, 0}, {0, 30, 40}}, 4, {"-1[0,0)", "FAILED[0,30)<-1-0>", "0[30,40)", "RANDOM[40,50)"}},
        // Adjacent adapters give an empty insert.
        {{{0, 10, 20}, {1, 20, 30}},
         2,
         {"RANDOM[0,10)", "0[10,20)", "PASSED[20,20)<0-1>", "1[20,30)", "RANDOM[30,50)"}},
        // The placeholder alone: an empty adapter piece and a failed rest.
        {{{-1, 0, 0}}, 3, {"-1[0,0)", "FAILED[0,50)"}},
        // An adapter starting past the read's end is left out; the insert towards it keeps
        // its interval with the bases the read has.
        {{{0, 10, 20}, {1, 60, 70}}, 2, {"RANDOM[0,10)", "0[10,20)", "PASSED[20,60)<0-1>"}},
    };
    const std::string read = RandomBases(50, 2);
    for (const auto& c : cases) {
        EXPECT_EQ(Show(BuildSegments(At(c.locations), read, WithAdapters(c.adapters))), c.expected)
            << "first location " << c.locations.front();
    }
    EXPECT_THAT(BuildSegments({}, read, WithAdapters(2)), IsEmpty());
}

TEST(BuildSegments, OverlappingAdaptersLeaveAFailedPieceAndNoDuplicatedBases)
{
    const std::string read = RandomBases(100, 3);
    const auto segments = BuildSegments(At({{0, 10, 30}, {1, 20, 40}, {2, 60, 70}}), read, WithAdapters(3));
    EXPECT_THAT(Show(segments), ElementsAre("RANDOM[0,10)", "0[10,30)", "FAILED[20,20)<0-1>", "1[20,40)",
                                            "PASSED[40,60)<1-2>", "2[60,70)", "RANDOM[70,100)"));
    EXPECT_TRUE(segments[2].bases.empty());
    // The passed insert's flanks reach back to the previous passed piece or the read start.
    EXPECT_THAT(Show(segments[4].leftFlanks),
                ElementsAre("RANDOM[0,10)", "0[10,30)", "FAILED[20,20)<0-1>", "1[20,40)"));
}

TEST(BuildSegments, FlanksLinkNeighbouringPassedInserts)
{
    const std::string read = RandomBases(200, 4);
    // 0 | 1 | 3 | 4 : inserts PASSED, FAILED, PASSED.
    const auto segments =
        BuildSegments(At({{0, 10, 20}, {1, 50, 60}, {3, 100, 110}, {4, 150, 160}}), read, WithAdapters(5));
    ASSERT_THAT(Show(segments),
                ElementsAre("RANDOM[0,10)", "0[10,20)", "PASSED[20,50)<0-1>", "1[50,60)", "FAILED[60,100)<1-3>",
                            "3[100,110)", "PASSED[110,150)<3-4>", "4[150,160)", "RANDOM[160,200)"));
    const auto& first = segments[2];
    const auto& second = segments[6];
    EXPECT_THAT(Show(first.leftFlanks), ElementsAre("RANDOM[0,10)", "0[10,20)"));
    EXPECT_THAT(Show(first.rightFlanks), ElementsAre("1[50,60)", "FAILED[60,100)<1-3>", "3[100,110)"));
    EXPECT_THAT(Show(second.leftFlanks), ElementsAre("1[50,60)", "FAILED[60,100)<1-3>", "3[100,110)"));
    EXPECT_THAT(Show(second.rightFlanks), ElementsAre("4[150,160)", "RANDOM[160,200)"));
    EXPECT_EQ(second.leftFlanks[1].bases, read.substr(60, 40));

    // All inserts failed: no flanks anywhere.
    for (const auto& s : BuildSegments(At({{0, 10, 20}, {2, 50, 60}, {0, 100, 110}}), read, WithAdapters(5)))
        EXPECT_TRUE(s.leftFlanks.empty() && s.rightFlanks.empty()) << Show(s);
}

TEST(Segment, RejectsReversedIntervals)
{
    EXPECT_NO_THROW(Segment("PASSED", "", RightOpen(5, 5), true));
    try {
        Segment("PASSED", "", RightOpen(30, 20), true, 0, RightOpen(10, 30), 1, RightOpen(20, 40));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to add segment information for interval [30, 20)");
    }
}
