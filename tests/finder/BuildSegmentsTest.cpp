/*
 * Tests BuildSegments, which turns one read's adapter locations into an ordered list of pieces.
 * These are adapter pieces, inserts between adapters labelled PASSED or FAILED, and end pieces
 * labelled RANDOM or FAILED. Locations are written as Loc triples and pieces shown as compact
 * text, so each case reads as a layout. Further tests cover flank ranges linking a passed insert
 * to its neighbours, reuse of an output list, interval checks in Segment, and label text.
 */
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
    // Adapter and end pieces carry -1 on both sides and show no suffix. Inserts show it even when
    // one side is the -1 placeholder, as in <-1-0>.
    std::string text =
        LabelText(s) + "[" + std::to_string(s.interval.lower()) + "," + std::to_string(s.interval.upper()) + ")";
    if (s.leftAdapterIndex != -1 || s.rightAdapterIndex != -1)
        text += "<" + std::to_string(s.leftAdapterIndex) + "-" + std::to_string(s.rightAdapterIndex) + ">";
    return text;
}

std::vector<std::string> Show(std::span<const Segment> segments)
{
    std::vector<std::string> shown;
    for (const auto& s : segments) shown.push_back(Show(s));
    return shown;
}

std::vector<AdapterLocation> At(const std::vector<Loc>& locs)
{
    std::vector<AdapterLocation> out;
    // Each Loc becomes an adapter location with the right-open interval [start,end).
    for (const auto& l : locs) out.push_back({l.index, RightOpen(l.start, l.end)});
    return out;
}

int64_t Length(const std::string& read) { return static_cast<int64_t>(read.size()); }

}  // namespace

TEST(BuildSegments, WorkedExampleWithBasesAndFlanks)
{
    const std::string read = RandomBases(100, 1);
    // Locations arrive out of order and come back sorted by position. The insert between adapters
    // 0 and 1 is PASSED and the outer runs are RANDOM.
    const auto segments = BuildSegments(At({{1, 60, 70}, {0, 10, 20}}), Length(read), (2));
    EXPECT_THAT(Show(segments),
                ElementsAre("RANDOM[0,10)", "0[10,20)", "PASSED[20,60)<0-1>", "1[60,70)", "RANDOM[70,100)"));
    // Piece 2 is the insert; its adapter intervals record the adapters on either side.
    const Segment& insert = segments[2];
    EXPECT_TRUE(insert.Passed());
    EXPECT_EQ(insert.leftAdapterInterval, RightOpen(10, 20));
    EXPECT_EQ(insert.rightAdapterInterval, RightOpen(60, 70));
    EXPECT_EQ(segments[1].adapterIndex, 0);
    EXPECT_EQ(segments[3].adapterIndex, 1);
    // The flanks of the only passed insert run back to the read start and on to the read end.
    EXPECT_THAT(Show(PiecesIn(segments, insert.leftFlanks)), ElementsAre("RANDOM[0,10)", "0[10,20)"));
    EXPECT_THAT(Show(PiecesIn(segments, insert.rightFlanks)), ElementsAre("1[60,70)", "RANDOM[70,100)"));
    // Pieces that are not PASSED carry empty flank ranges.
    for (const auto& s : segments)
        if (!s.Passed()) {
            EXPECT_EQ(s.leftFlanks, PieceRange{}) << Show(s);
            EXPECT_EQ(s.rightFlanks, PieceRange{}) << Show(s);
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
    // All cases use a 50-base read. An insert passes only between indices one apart in either
    // order, such as 3-2. An end piece is RANDOM next to the first or last index and FAILED
    // otherwise, as with index 2 of 4. A zero-length end piece is left out, as when adapter 1 ends
    // at 50.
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
        // its interval.
        {{{0, 10, 20}, {1, 60, 70}}, 2, {"RANDOM[0,10)", "0[10,20)", "PASSED[20,60)<0-1>"}},
    };
    const std::string read = RandomBases(50, 2);
    for (const auto& c : cases) {
        // On failure, the first location identifies the case.
        EXPECT_EQ(Show(BuildSegments(At(c.locations), Length(read), (c.adapters))), c.expected)
            << "first location " << c.locations.front();
    }
    // No locations give no pieces at all, not one FAILED piece for the whole read.
    EXPECT_THAT(BuildSegments({}, Length(read), (2)), IsEmpty());
}

TEST(BuildSegments, OverlappingAdaptersLeaveAFailedPieceAndNoDuplicatedBases)
{
    const std::string read = RandomBases(100, 3);
    // Adapters 0 at [10,30) and 1 at [20,40) overlap. Their insert shrinks to the empty [20,20)
    // and is FAILED even though the indices are one apart.
    const auto segments = BuildSegments(At({{0, 10, 30}, {1, 20, 40}, {2, 60, 70}}), Length(read), (3));
    EXPECT_THAT(Show(segments), ElementsAre("RANDOM[0,10)", "0[10,30)", "FAILED[20,20)<0-1>", "1[20,40)",
                                            "PASSED[40,60)<1-2>", "2[60,70)", "RANDOM[70,100)"));
    // The passed insert's flanks reach back to the previous passed piece or the read start.
    EXPECT_THAT(Show(PiecesIn(segments, segments[4].leftFlanks)),
                ElementsAre("RANDOM[0,10)", "0[10,30)", "FAILED[20,20)<0-1>", "1[20,40)"));
}

TEST(BuildSegments, FlanksLinkNeighbouringPassedInserts)
{
    const std::string read = RandomBases(200, 4);
    // 0 | 1 | 3 | 4 : inserts PASSED, FAILED, PASSED.
    const auto segments =
        BuildSegments(At({{0, 10, 20}, {1, 50, 60}, {3, 100, 110}, {4, 150, 160}}), Length(read), (5));
    ASSERT_THAT(Show(segments),
                ElementsAre("RANDOM[0,10)", "0[10,20)", "PASSED[20,50)<0-1>", "1[50,60)", "FAILED[60,100)<1-3>",
                            "3[100,110)", "PASSED[110,150)<3-4>", "4[150,160)", "RANDOM[160,200)"));
    const auto& first = segments[2];
    const auto& second = segments[6];
    EXPECT_THAT(Show(PiecesIn(segments, first.leftFlanks)), ElementsAre("RANDOM[0,10)", "0[10,20)"));
    EXPECT_THAT(Show(PiecesIn(segments, first.rightFlanks)),
                ElementsAre("1[50,60)", "FAILED[60,100)<1-3>", "3[100,110)"));
    // The pieces between two passed inserts are both the first one's right flanks and the second
    // one's left flanks.
    EXPECT_EQ(first.rightFlanks, second.leftFlanks);
    EXPECT_THAT(Show(PiecesIn(segments, second.rightFlanks)), ElementsAre("4[150,160)", "RANDOM[160,200)"));

    // Two passed inserts side by side share no flank; all inserts failed: no flanks anywhere.
    const auto sideBySide = BuildSegments(At({{0, 10, 20}, {1, 50, 60}, {2, 100, 110}}), Length(read), 3);
    EXPECT_THAT(Show(PiecesIn(sideBySide, sideBySide[2].rightFlanks)), ElementsAre("1[50,60)"));
    EXPECT_THAT(Show(PiecesIn(sideBySide, sideBySide[4].leftFlanks)), ElementsAre("1[50,60)"));
    EXPECT_THAT(Show(PiecesIn(sideBySide, sideBySide[4].rightFlanks)), ElementsAre("2[100,110)", "RANDOM[110,200)"));
    // Indices 0, 2, 0 of 5 make both inserts FAILED, so no piece carries flanks.
    for (const auto& s : BuildSegments(At({{0, 10, 20}, {2, 50, 60}, {0, 100, 110}}), Length(read), 5)) {
        EXPECT_EQ(s.leftFlanks, PieceRange{}) << Show(s);
        EXPECT_EQ(s.rightFlanks, PieceRange{}) << Show(s);
    }
}

// The cutting of many reads into one list of pieces starts afresh for each read.
TEST(BuildSegments, AReusedListHoldsOnlyTheLastRead)
{
    std::vector<Segment> pieces;
    std::vector<AdapterLocation> many = At({{0, 10, 20}, {1, 50, 60}, {2, 100, 110}});
    // The four-argument form writes into the given list. The later calls show it is cleared first,
    // and an empty location list leaves it empty.
    BuildSegments(many, 200, 3, pieces);
    std::vector<AdapterLocation> one = At({{1, 0, 10}});
    BuildSegments(one, 30, 3, pieces);
    EXPECT_THAT(Show(pieces), ElementsAre("1[0,10)", "FAILED[10,30)"));
    std::vector<AdapterLocation> none;
    BuildSegments(none, 30, 3, pieces);
    EXPECT_THAT(pieces, IsEmpty());
}

TEST(Segment, RejectsReversedIntervals)
{
    // An empty interval is accepted; only a begin past the end throws.
    EXPECT_NO_THROW(Segment(SegmentLabel::PASSED, RightOpen(5, 5)));
    EXPECT_THROW(Segment::AdapterPiece(3, RightOpen(9, 8)), std::runtime_error);
    try {
        Segment(SegmentLabel::PASSED, RightOpen(30, 20), 0, RightOpen(10, 30), 1, RightOpen(20, 40));
        FAIL();
    } catch (const std::runtime_error& e) {
        // The message shows the interval as [begin, end).
        EXPECT_STREQ(e.what(), "Failed to add segment information for interval [30, 20)");
    }
}

TEST(Segment, LabelTexts)
{
    // One LabelDigits object is reused across calls; the last check shows the overload without it
    // gives the same text.
    LabelDigits digits;
    EXPECT_EQ(LabelText(Segment{SegmentLabel::RANDOM, RightOpen(0, 1)}, digits), "RANDOM");
    EXPECT_EQ(LabelText(Segment{SegmentLabel::FAILED, RightOpen(0, 1)}, digits), "FAILED");
    EXPECT_EQ(LabelText(Segment{SegmentLabel::PASSED, RightOpen(0, 1)}, digits), "PASSED");
    // Adapter pieces print their index in decimal, including -1 and both 32-bit extremes.
    for (const int32_t index : {0, 7, 15, -1, 2147483647, -2147483647 - 1})
        EXPECT_EQ(LabelText(Segment::AdapterPiece(index, RightOpen(0, 1)), digits), std::to_string(index));
    EXPECT_EQ(LabelText(Segment::AdapterPiece(42, RightOpen(0, 1))), "42");
}
