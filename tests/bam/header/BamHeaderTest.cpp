/*
 * Tests BamHeader parsing and writing: a golden-file round trip, @HD defaults, lenient handling of
 * odd lines, parse errors, read group lookup and order, and construction from an htslib header. It
 * also covers sharing between copies and HeaderComments storage. Expected outputs are exact
 * strings, so they fix the written line order and default values. Test data comes from the folder
 * named by TARNO_TEST_DATA_DIR.
 */
#include "bam/header/BamHeader.h"

#include <htslib/hts.h>
#include <htslib/sam.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/bam/header/HeaderTestSupport.h"
#include "tests/support/BuildPaths.h"

namespace Veskor::BAM {
namespace {

using test::IdsOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::Throws;
using ::testing::ThrowsMessage;

std::string ReadTestFile(const std::string& name)
{
    // A missing file fails the test through EXPECT_TRUE but still returns empty text, so the
    // caller carries on.
    std::ifstream in{std::string{TARNO_TEST_DATA_DIR} + "/" + name, std::ios::binary};
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(BamHeaderTest, GoldenHeaderIsWrittenBackExactly)
{
    const BamHeader header{ReadTestFile("full_header.sam")};
    const auto expected = ReadTestFile("full_header.expected.sam");
    EXPECT_EQ(header.ToSam(), expected);
    // Writing is a fixed point: what was written parses back to the same text.
    EXPECT_EQ(BamHeader{expected}.ToSam(), expected);

    EXPECT_EQ(header.SortOrder(), "coordinate");
    EXPECT_EQ(header.VkVersion(), "5.0.0");
    // IDs follow @SQ order in the file, with chr2 first; an unknown name gives -1.
    EXPECT_EQ(header.SequenceId("chr2"), 0);
    EXPECT_EQ(header.SequenceId("chr1"), 1);
    EXPECT_EQ(header.SequenceId("chrX"), -1);
    EXPECT_EQ(header.Sequences().at(0).Length(), "2000");  // the first @SQ of a name wins
    EXPECT_THAT(IdsOf(header.ReadGroups()), ElementsAre("0c0ffee0/65535--12", "1b2c3d4e/0--0", "5a1c2d3e", "ffffffff"));
    EXPECT_THAT(IdsOf(header.Programs()), ElementsAre("joiner", "tarno-split"));
    EXPECT_THAT(header.Comments(), ElementsAre("first comment", " spaced  comment "));

    const auto barcoded = header.ReadGroup("0c0ffee0/65535--12");
    // The ID suffix after the slash gives the barcode pair, with 65535 read back as -1; the base
    // ID is the part before the slash.
    EXPECT_EQ(barcoded.Barcodes(), (BarcodePair{-1, 12}));
    EXPECT_EQ(barcoded.BaseId(), "0c0ffee0");
    EXPECT_EQ(barcoded.Strand(), Strand::REVERSE);
    EXPECT_EQ(barcoded.SourceReadType(), "CCS");
}

TEST(BamHeaderTest, HdLineDefaultsAndVersions)
{
    struct Case
    {
        std::string text;
        std::string written;
    };
    const std::string htsVersion = hts_version();
    // An empty header gets a full default @HD line. A given VN is kept, and a missing one takes
    // the htslib version string. Other @HD tags such as GO are dropped, and a missing SO or vk
    // gets its default.
    const Case cases[] = {
        {"", "@HD\tVN:1.6\tSO:unknown\tvk:5.0.0\n"},
        {"@HD\tVN:1.5\tSO:queryname\tvk:3.1\n", "@HD\tVN:1.5\tSO:queryname\tvk:3.1\n"},
        {"@HD\tSO:coordinate\n", "@HD\tVN:" + htsVersion + "\tSO:coordinate\tvk:5.0.0\n"},
        {"@HD\tVN:1.6\tGO:query", "@HD\tVN:1.6\tSO:unknown\tvk:5.0.0\n"},
        {"@SQ\tSN:c1\tLN:5\n", "@HD\tVN:1.6\tSO:unknown\tvk:5.0.0\n@SQ\tSN:c1\tLN:5\n"},
        {"@HD\tVN:1.6\tvk:3.0.1\n", "@HD\tVN:1.6\tSO:unknown\tvk:3.0.1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BamHeader{c.text}.ToSam(), c.written);
    }
    // The defaults appear only in the written text; without an @HD line, SamVersion stays empty.
    EXPECT_EQ(BamHeader{"@SQ\tSN:c1\tLN:5\n"}.SamVersion(), "");
}

TEST(BamHeaderTest, ParsingEdgeCases)
{
    // Unknown record types are skipped, and an empty comment adds nothing. A comment without a tab
    // still yields x, and trailing tabs are ignored. A repeated @SQ name keeps the first, a
    // repeated @RG ID keeps the last, and an unknown PL value is accepted. Unknown tags go to
    // CustomTags, and a CR before the newline stays in the comment.
    const BamHeader header{
        "@XY\tignored\n@HD\n@CO\t\n@CO\tx\n@CO x\n@SQ\tSN:c1\tLN:5\t\n@SQ\tSN:c1\tLN:7\n"
        "@RG\tID:a\tPU:first\n@RG\tID:a\tPU:second\tPL:NOSUCHPLATFORM\tBC:ACGT\tzz:1\n"
        "@CO\twindows\r\n"};
    EXPECT_THAT(header.Comments(), ElementsAre("x", "x", "windows\r"));
    ASSERT_EQ(header.Sequences().size(), 1u);
    EXPECT_EQ(header.Sequences()[0].Length(), "5");
    EXPECT_EQ(header.SequenceId("c1"), 0);
    const auto readGroup = header.ReadGroup("a");
    EXPECT_EQ(readGroup.MovieName(), "second");
    EXPECT_EQ(readGroup.CustomTags(), (CustomTags{{"BC", "ACGT"}, {"zz", "1"}}));
    EXPECT_EQ(header.SamVersion(), "");
}

TEST(BamHeaderTest, ParsingErrors)
{
    const std::string tooOld = "[vkbam] BAM header ERROR: invalid Veskor BAM version number (";
    // Versions below the minimum are refused while parsing; a two-part version is shown padded, so
    // 2.9 appears as 2.9.0.
    EXPECT_THAT([] { BamHeader{"@HD\tvk:3.0.0\n"}; },
                ThrowsMessage<std::runtime_error>(
                    StrEq(tooOld + "3.0.0) is older than the minimum supported version (3.0.1)")));
    EXPECT_THAT([] { BamHeader{"@HD\tvk:2.9\n"}; },
                ThrowsMessage<std::runtime_error>(
                    StrEq(tooOld + "2.9.0) is older than the minimum supported version (3.0.1)")));
    EXPECT_THAT([] { BamHeader{"@HD\tvk:\n"}; },
                ThrowsMessage<std::runtime_error>(HasSubstr("version string parsing ERROR: empty string")));
    // A tag without a colon, an empty field, an unknown PM value or empty @PG fields all end in
    // std::out_of_range rather than a message.
    EXPECT_THAT([] { BamHeader{"@HD\tVN\n"}; }, Throws<std::out_of_range>());
    EXPECT_THAT([] { BamHeader{"@SQ\tSN:c1\t\tLN:5\n"}; }, Throws<std::out_of_range>());
    EXPECT_THAT([] { BamHeader{"@RG\tID:a\tPM:NOSUCHMODEL\n"}; }, Throws<std::out_of_range>());
    // An ID with a slash must be followed by a valid barcode suffix, and b--c is not one.
    EXPECT_THAT([] { BamHeader{"@RG\tID:a/b--c\n"}; },
                ThrowsMessage<std::runtime_error>(HasSubstr("malformed read group ID")));
    EXPECT_THAT([] { BamHeader{"@PG\tID:a\t\n@PG\t\t\n"}; }, Throws<std::out_of_range>());
}

TEST(BamHeaderTest, ReadGroupLookupAndOrder)
{
    const BamHeader header{"@RG\tID:b\n@RG\tID:A\n@RG\tID:a\n"};
    // Read groups are listed sorted by ID, uppercase before lowercase, not in file order.
    EXPECT_THAT(IdsOf(header.ReadGroups()), ElementsAre("A", "a", "b"));
    EXPECT_TRUE(header.HasReadGroup("A"));
    EXPECT_THAT([&] { header.ReadGroup("c"); },
                ThrowsMessage<std::runtime_error>(StrEq("[vkbam] BAM header ERROR: read group ID not found: c")));
    // ReadGroupRef throws the same message as ReadGroup for an unknown ID.
    EXPECT_EQ(header.ReadGroupRef("a").Id(), "a");
    EXPECT_THAT([&] { header.ReadGroupRef("c"); },
                ThrowsMessage<std::runtime_error>(StrEq("[vkbam] BAM header ERROR: read group ID not found: c")));
}

TEST(BamHeaderTest, HtslibHeaderIsParsedFromItsText)
{
    // The cast selects the htslib-header constructor over the one that takes text.
    EXPECT_THAT([] { BamHeader{static_cast<const sam_hdr_t*>(nullptr)}; },
                ThrowsMessage<std::runtime_error>(StrEq("[vkbam] BAM header ERROR: null BAM header")));

    const std::string text = "@HD\tVN:1.6\tSO:queryname\tvk:5.0.0\n@RG\tID:a\tPU:m\tPM:KESTREL\n";
    const std::unique_ptr<sam_hdr_t, decltype(&sam_hdr_destroy)> parsed{sam_hdr_parse(text.size(), text.c_str()),
                                                                        &sam_hdr_destroy};
    ASSERT_TRUE(parsed);
    const BamHeader header{parsed.get()};
    EXPECT_EQ(header.SortOrder(), "queryname");
    EXPECT_EQ(header.ReadGroup("a").MovieName(), "m");

    // A header with no text yields no read groups and an empty SAM version.
    const std::unique_ptr<sam_hdr_t, decltype(&sam_hdr_destroy)> empty{sam_hdr_init(), &sam_hdr_destroy};
    const BamHeader fromEmpty{empty.get()};
    EXPECT_TRUE(fromEmpty.ReadGroups().empty());
    EXPECT_EQ(fromEmpty.SamVersion(), "");
}

TEST(BamHeaderTest, WrittenTextIsAcceptedByHtslib)
{
    const BamHeader header{ReadTestFile("full_header.sam")};
    const auto text = header.ToSam();
    const std::unique_ptr<sam_hdr_t, decltype(&sam_hdr_destroy)> parsed{sam_hdr_parse(text.size(), text.c_str()),
                                                                        &sam_hdr_destroy};
    ASSERT_TRUE(parsed);
    // htslib accepts the written text, with all four read groups and the two distinct sequences
    // left after the duplicate @SQ was dropped.
    EXPECT_EQ(sam_hdr_count_lines(parsed.get(), "RG"), 4);
    EXPECT_EQ(sam_hdr_nref(parsed.get()), 2);
}

TEST(BamHeaderTest, CopiesShareAndDeepCopiesDoNot)
{
    BamHeader source{"@HD\tVN:1.6\tSO:unknown\tvk:5.0.0\n@RG\tID:a\n@CO\tc\n"};
    // DeepCopy separates read groups and comment lists, but the comment text stays shared until
    // one side adds to it.
    BamHeader deep = source.DeepCopy();
    // The comments' text is not copied until one side changes them.
    EXPECT_TRUE(deep.CommentList().SharesTextWith(source.CommentList()));
    deep.AddReadGroup(ReadGroupRecord::FromSam("@RG\tID:b"));
    deep.AddComment("d");
    EXPECT_FALSE(deep.CommentList().SharesTextWith(source.CommentList()));
    EXPECT_FALSE(source.HasReadGroup("b"));
    EXPECT_THAT(source.Comments(), ElementsAre("c"));
    EXPECT_THAT(deep.Comments(), ElementsAre("c", "d"));

    // A plain copy shares the whole header, so changes made through it show up in source.
    BamHeader shared = source;
    shared.AddReadGroup(ReadGroupRecord::FromSam("@RG\tID:s"));
    shared.AddComment("s");
    EXPECT_TRUE(source.HasReadGroup("s"));
    EXPECT_THAT(source.Comments(), ElementsAre("c", "s"));

    // A move hands the shared data on: the moved-to handle still sees the other copies' changes.
    BamHeader moved = std::move(shared);
    source.AddComment("m");
    EXPECT_TRUE(moved.HasReadGroup("s"));
    EXPECT_THAT(moved.Comments(), ElementsAre("c", "s", "m"));
}

// A header read from a file keeps its comments in the text htslib read, taken over without a copy.
TEST(BamHeaderTest, HtslibTextIsTakenOverWithItsComments)
{
    const std::string text = "@HD\tVN:1.6\tSO:unknown\tvk:5.0.0\n@CO\tfirst\n@RG\tID:a\n@CO\tsecond one\n@CO\tlast";
    const std::unique_ptr<sam_hdr_t, decltype(&sam_hdr_destroy)> htsHeader{sam_hdr_init(), &sam_hdr_destroy};
    // Allocated with malloc like text htslib owns; once TakingTextOf clears the pointer,
    // sam_hdr_destroy no longer frees it.
    char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
    ASSERT_NE(buffer, nullptr);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    htsHeader->text = buffer;
    htsHeader->l_text = text.size();

    const BamHeader header = BamHeader::TakingTextOf(*htsHeader);
    // The pointer and length are cleared, so the htslib header has given up the buffer.
    EXPECT_EQ(htsHeader->text, nullptr);
    EXPECT_EQ(htsHeader->l_text, 0u);
    EXPECT_THAT(header.Comments(), ElementsAre("first", "second one", "last"));
    // The second comment points into the original buffer at its own offset, so no copy was made.
    EXPECT_EQ(header.CommentList()[1].data(), buffer + text.find("second"));
    EXPECT_EQ(header.ToSam(), BamHeader{text}.ToSam());
    EXPECT_TRUE(header.HasReadGroup("a"));

    // Added to the text taken over, or to a copy of it.
    BamHeader grown = header.DeepCopy();
    // Re-adding a taken comment and a 100000-character one to the deep copy leaves the original's
    // three comments as they were.
    grown.AddComment(header.CommentList()[0]);
    grown.AddComment(std::string(100000, 'x'));
    EXPECT_THAT(header.Comments(), ElementsAre("first", "second one", "last"));
    EXPECT_THAT(grown.Comments(), ElementsAre("first", "second one", "last", "first", std::string(100000, 'x')));
}

TEST(HeaderCommentsTest, AppendingKeepsOrderAndSharesWhereItCan)
{
    HeaderComments first;
    first.Add("a");
    first.Add("");
    first.Add("b\tc");
    EXPECT_EQ(first.Size(), 3u);
    // TextLength counts comment characters only, without separators: 1 + 0 + 3 = 4.
    EXPECT_EQ(first.TextLength(), 4u);

    HeaderComments empty;
    empty.Append(first);
    EXPECT_TRUE(empty.SharesTextWith(first));  // nothing of its own: takes the other's text

    HeaderComments self = first;
    // Appending a list to itself duplicates its entries once, and first, which self was copied
    // from, does not see the change.
    self.Append(self);
    EXPECT_EQ(self.ToStrings(), (std::vector<std::string>{"a", "", "b\tc", "a", "", "b\tc"}));
    EXPECT_EQ(first.ToStrings(), (std::vector<std::string>{"a", "", "b\tc"}));
    EXPECT_EQ(empty.ToStrings(), first.ToStrings());

    // Growing first long after the copy does not affect self, which still has six entries.
    for (int i = 0; i < 1000; ++i) first.Add(std::to_string(i));
    EXPECT_EQ(first.Size(), 1003u);
    EXPECT_EQ(first[1002], "999");
    EXPECT_EQ(self.Size(), 6u);
}

TEST(BamHeaderTest, SetReadGroupsReplacesAll)
{
    BamHeader header{"@RG\tID:a\n@RG\tID:b\n"};
    // An empty list removes every read group.
    header.SetReadGroups({});
    EXPECT_TRUE(header.ReadGroups().empty());

    auto first = ReadGroupRecord::FromSam("@RG\tID:x\tPU:first");
    auto second = ReadGroupRecord::FromSam("@RG\tID:x\tPU:second");
    // With duplicate IDs in the new list, the last one wins.
    header.SetReadGroups({first, second});
    ASSERT_EQ(header.ReadGroups().size(), 1u);
    EXPECT_EQ(header.ReadGroup("x").MovieName(), "second");
}

TEST(BamHeaderTest, AddProgramReplacesById)
{
    BamHeader header{"@PG\tID:zz\n@PG\tID:aa\tXY:1\n"};
    // The existing aa is replaced whole, dropping its XY tag, and programs are written sorted by
    // ID.
    header.AddProgram(ProgramRecord{}.SetId("aa").SetVersion("2"));
    EXPECT_EQ(header.ToSam(), "@HD\tVN:1.6\tSO:unknown\tvk:5.0.0\n@PG\tID:aa\tVN:2\n@PG\tID:zz\n");
}

}  // namespace
}  // namespace Veskor::BAM
