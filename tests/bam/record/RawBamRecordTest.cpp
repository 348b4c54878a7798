/*
 * Tests RawBamRecord, the owner of an htslib bam1_t together with an index of its aux tags. The
 * index holds each tag's code and its offset into the aux block, pointing at the type byte. Every
 * tag add, edit, removal or append must leave the index equal to a fresh rebuild. Edits move a tag
 * to the end of the block. Name, sequence, CIGAR and tag writes must keep whatever stands behind
 * them in the record. Malformed aux bytes fail the rebuild and keep failing on later lookups.
 * Copies and moves must leave records independent, with a moved-from record reusable after a fresh
 * fill.
 */
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "bam/record/RawBamRecord.h"
#include "tests/bam/record/RecordTestSupport.h"

namespace Veskor::BAM {
namespace {

using test::ExpectError;
using test::Op;

// The offset points at the type byte, so the two bytes before it are the tag's name.
std::vector<std::string> TagOrder(const RawBamRecord& record)
{
    std::vector<std::string> names;
    const auto block = record.AuxBlock();
    for (const auto& entry : record.TagIndex()) {
        names.push_back(std::string{static_cast<char>(block[static_cast<std::size_t>(entry.offset) - 2]),
                                    static_cast<char>(block[static_cast<std::size_t>(entry.offset) - 1])});
    }
    return names;
}

TEST(RawBamRecord, FreshRecordHasEmptyRecordDefaults)
{
    RawBamRecord record;
    const bam1_t* raw = record.HtslibRecord();
    // A fresh record is unmapped, with all positions and reference ids -1, and mapping quality
    // 255.
    EXPECT_EQ(raw->core.flag, BAM_FUNMAP);
    EXPECT_EQ(raw->core.pos, -1);
    EXPECT_EQ(raw->core.tid, -1);
    EXPECT_EQ(raw->core.mpos, -1);
    EXPECT_EQ(raw->core.mtid, -1);
    EXPECT_EQ(raw->core.qual, 255);
    EXPECT_EQ(raw->core.n_cigar, 0u);
    EXPECT_EQ(raw->core.l_qseq, 0);
    EXPECT_EQ(record.Name(), "");
    EXPECT_TRUE(record.AuxBlock().empty());
    EXPECT_TRUE(record.Tags().empty());
}

TEST(RawBamRecord, NameFieldIsPaddedToAMultipleOfFour)
{
    struct Case
    {
        std::string name;
        int fieldLength;
        int extraNuls;
    };
    const std::vector<Case> cases{
        {"", 4, 3}, {"abc", 8, 4}, {"abcd", 8, 3}, {"m/1/ccs", 12, 4}, {"movie/12/0_10", 16, 2}};
    for (const auto& c : cases) {
        RawBamRecord record;
        record.SetSequenceAndQualities("ACG", "");
        record.AddTag("zm", int32_t{7});
        record.SetName(c.name);
        EXPECT_EQ(record.HtslibRecord()->core.l_qname, c.fieldLength) << c.name;
        EXPECT_EQ(record.HtslibRecord()->core.l_extranul, c.extraNuls) << c.name;
        EXPECT_EQ(record.Name(), c.name);
        // What stands behind the name moves with it.
        EXPECT_EQ(record.SequenceLength(), 3);
        EXPECT_EQ(record.TagValue("zm"), AuxTagValue{int32_t{7}});
    }
}

TEST(RawBamRecord, SequenceAndQualitiesArePackedAsInBam)
{
    RawBamRecord record;
    record.SetSequenceAndQualities("ACGT", "");
    const bam1_t* raw = record.HtslibRecord();
    const uint8_t* seq = bam_get_seq(raw);
    // BAM packs two 4-bit codes per byte, high nibble first, with A=1, C=2, G=4 and T=8, so "ACGT"
    // gives 0x12 0x48.
    EXPECT_EQ(seq[0], 0x12);
    EXPECT_EQ(seq[1], 0x48);
    const uint8_t* qual = bam_get_qual(raw);
    // Empty quality text stores 255 for every base, BAM's mark for missing qualities.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(qual[i], 255);

    // Lowercase 'a' packs as A (1), while 'N' and 'x' both pack as 15. The odd third base leaves
    // the low nibble of the second byte at 0. Qualities "!5I" are Phred+33 for 0, 20 and 40.
    record.SetSequenceAndQualities("aNx", "!5I");
    raw = record.HtslibRecord();
    EXPECT_EQ(raw->core.l_qseq, 3);
    EXPECT_EQ(bam_get_seq(raw)[0], 0x1F);
    EXPECT_EQ(bam_get_seq(raw)[1], 0xF0);
    EXPECT_EQ(bam_get_qual(raw)[0], 0);
    EXPECT_EQ(bam_get_qual(raw)[1], 20);
    EXPECT_EQ(bam_get_qual(raw)[2], 40);

    ExpectError([&] { record.SetSequenceAndQualities("ACGT", "II"); },
                "[vkbam] BAM record ERROR: if qualities are provided, the length must match the sequence length:\n"
                "  sequence length: 4\n  qualities length: 2");

    // The same from bases already packed and quality values, around a name and tags that stay.
    RawBamRecord packed;
    packed.SetName("read/1");
    packed.AddTag("zm", AuxTagValue{int32_t{7}});
    const uint8_t bases[] = {0x1F, 0xF0};
    const uint8_t values[] = {0, 20, 40};
    // Takes already packed bytes, a base count and raw quality values with no +33 offset.
    packed.SetPackedSequenceAndQualities(bases, 3, values);
    EXPECT_EQ(packed.NameView(), "read/1");
    EXPECT_EQ(packed.TagValue("zm"), AuxTagValue{int32_t{7}});
    raw = packed.HtslibRecord();
    EXPECT_EQ(raw->core.l_qseq, 3);
    EXPECT_TRUE(std::equal(bases, bases + 2, bam_get_seq(raw)));
    EXPECT_TRUE(std::equal(values, values + 3, bam_get_qual(raw)));
    // A count of 4 from two bytes reads all four nibbles, and empty qualities again give 255.
    packed.SetPackedSequenceAndQualities(bases, 4, {});
    raw = packed.HtslibRecord();
    EXPECT_EQ(raw->core.l_qseq, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bam_get_qual(raw)[i], 255);
    EXPECT_EQ(packed.TagValue("zm"), AuxTagValue{int32_t{7}});
    ExpectError([&] { packed.SetPackedSequenceAndQualities(bases, 4, values); },
                "[vkbam] BAM record ERROR: if qualities are provided, the length must match the sequence length:\n"
                "  sequence length: 4\n  qualities length: 3");
}

TEST(RawBamRecord, TagNamesMustHaveTwoCharacters)
{
    RawBamRecord record;
    // Only TagOffset and AppendTag throw on a name that is not two characters. TagValue returns
    // empty, AddTag returns false, and EditTag and RemoveTag do nothing, leaving the block empty.
    ExpectError([&] { record.TagOffset("z"); }, "[vkbam] BAM record ERROR: tag name (z) must have 2 characters only");
    ExpectError([&] { record.TagOffset("zmw"); },
                "[vkbam] BAM record ERROR: tag name (zmw) must have 2 characters only");
    EXPECT_TRUE(record.TagValue("z").IsEmpty());
    EXPECT_FALSE(record.AddTag("z", int32_t{1}));
    record.EditTag("z", int32_t{1});
    record.RemoveTag("z");
    EXPECT_TRUE(record.AuxBlock().empty());
    ExpectError([&] { record.AppendTag("z", int32_t{1}); },
                "[vkbam] BAM record ERROR: tag name (z) must have 2 characters only");
}

TEST(RawBamRecord, AddKeepsEditReplacesAndMovesToTheEnd)
{
    RawBamRecord record;
    EXPECT_TRUE(record.AddTag("aa", int32_t{1}));
    EXPECT_TRUE(record.AddTag("bb", "text"));
    EXPECT_TRUE(record.AddTag("cc", std::vector<uint16_t>{1, 2, 3}));
    // AddTag never overwrites: a second add of aa returns false and keeps 1.
    EXPECT_FALSE(record.AddTag("aa", int32_t{99}));
    EXPECT_EQ(record.TagValue("aa"), AuxTagValue{int32_t{1}});

    // EditTag on a missing tag creates nothing.
    record.EditTag("zz", int32_t{5});
    EXPECT_EQ(record.TagOffset("zz"), -1);

    EXPECT_EQ(record.TagOffset("aa"), 2);
    // An edit rewrites the tag at the end of the block, so aa moves behind bb and cc.
    record.EditTag("aa", int8_t{-4});
    EXPECT_EQ(TagOrder(record), (std::vector<std::string>{"bb", "cc", "aa"}));
    // bb: 3 + 5 bytes; cc: 3 + 1 + 4 + 6 bytes.
    EXPECT_EQ(record.TagOffset("bb"), 2);
    EXPECT_EQ(record.TagOffset("cc"), 10);
    // cc starts at 8 and takes 14 bytes, so aa's name begins at 22 and its type byte at 24.
    EXPECT_EQ(record.TagOffset("aa"), 24);
    EXPECT_EQ(record.TagValue("aa"), AuxTagValue{int8_t{-4}});
    EXPECT_EQ(record.TagValue("cc"), (AuxTagValue{std::vector<uint16_t>{1, 2, 3}}));

    record.RemoveTag("bb");
    // Removing a tag that is already gone does nothing.
    record.RemoveTag("bb");
    EXPECT_EQ(TagOrder(record), (std::vector<std::string>{"cc", "aa"}));
    EXPECT_FALSE(record.HasTag("bb"));
}

// Pairs each index entry's tag code with its offset so that two indexes can be compared whole.
std::vector<std::pair<uint16_t, int32_t>> IndexOf(const RawBamRecord& record)
{
    std::vector<std::pair<uint16_t, int32_t>> entries;
    for (const auto& entry : record.TagIndex()) entries.emplace_back(entry.code, entry.offset);
    return entries;
}

TEST(RawBamRecord, IndexStaysInStepWithTheAuxBlock)
{
    // Compares the index kept up by the record's own edits with one rebuilt from scratch on a
    // copy. The two must match after every step.
    const auto expectFresh = [](const RawBamRecord& record, const char* step) {
        RawBamRecord rebuilt{record};
        rebuilt.RebuildTagIndex();
        EXPECT_EQ(IndexOf(record), IndexOf(rebuilt)) << step;
    };
    RawBamRecord record;
    record.AddTag("aa", std::string(50, 'x'));
    record.AddTag("bb", std::vector<uint16_t>{1, 2, 3});
    record.AddTag("cc", "short");
    record.AddTag("dd", int8_t{1});
    expectFresh(record, "adds");
    record.EditTag("aa", "y");
    expectFresh(record, "edit of the first tag");
    record.EditTag("cc", std::string(80, 'z'));
    expectFresh(record, "edit of a middle tag");
    record.RemoveTag("bb");
    expectFresh(record, "removal");
    record.CreateOrEditTag(RecordTagId::zm, int32_t{3});
    // The first call on zm creates it and the second edits it in place of the old value.
    record.CreateOrEditTag(RecordTagId::zm, int32_t{4});
    expectFresh(record, "create, then edit");
    for (const char* name : {"dd", "aa", "cc", "zm"}) record.RemoveTag(name);
    EXPECT_TRUE(record.TagIndex().empty());
    EXPECT_TRUE(record.AuxBlock().empty());
    record.AddTag("ee", uint8_t{1});
    // The block emptied by the removals must accept new tags with an index in step.
    expectFresh(record, "add to an emptied block");
    // A plain append is found at once, through the index, without a rebuild by the caller.
    const std::string longText(40, 'f');
    ASSERT_TRUE(record.AppendTag("ff", longText));
    ASSERT_TRUE(record.AppendTag("gg", int16_t{-3}));
    expectFresh(record, "appends");
    EXPECT_TRUE(record.HasTag("ff"));
    EXPECT_EQ(record.TagValue("gg"), AuxTagValue{int16_t{-3}});
    EXPECT_EQ(record.TagText("ff"), std::optional<std::string_view>{longText});

    // Fields appended behind the index's back are found once the index is built again.
    RawBamRecord unindexed;
    const uint8_t one = 1;
    ASSERT_EQ(bam_aux_append(unindexed.HtslibRecord(), "xx", 'C', 1, &one), 0);
    // The lookup still finds xx at offset 2 even though the index was never told about it.
    EXPECT_EQ(unindexed.TagOffset("xx"), 2);
    unindexed.AddTag("yy", uint8_t{2});
    expectFresh(unindexed, "add to an unindexed block");
    // After AddTag the index holds both xx and yy.
    EXPECT_EQ(unindexed.TagIndex().size(), 2u);
    ASSERT_EQ(bam_aux_append(unindexed.HtslibRecord(), "zz", 'C', 1, &one), 0);
    // zz was appended behind the index's back too, so the index is rebuilt before the removal.
    unindexed.RebuildTagIndex();
    unindexed.RemoveTag("xx");
    expectFresh(unindexed, "removal");
}

TEST(RawBamRecord, RefusedValueLeavesTheTagInPlace)
{
    RawBamRecord record;
    record.AddTag("aa", uint8_t{65});
    record.AddTag("bb", int32_t{2});
    AuxTagValue ascii{int32_t{127}};
    ascii.SetModifier(AuxTagModifier::ASCII_CHAR);
    // Each refused edit throws before touching the block, so aa keeps its value and its place
    // before bb.
    ExpectError([&] { record.EditTag("aa", ascii); },
                "[vkbam] BAM tag format ERROR: invalid integer value for ASCII char, value: 127");
    ascii = AuxTagValue{int32_t{20}};
    ascii.SetModifier(AuxTagModifier::ASCII_CHAR);
    ExpectError([&] { record.EditTag("aa", ascii); }, "[vkbam] tag ERROR: char is outside valid ASCII range");
    // An empty AuxTagValue is refused by EditTag, and by AddTag below.
    EXPECT_THROW(record.EditTag("aa", AuxTagValue{}), std::runtime_error);
    EXPECT_EQ(record.TagValue("aa"), AuxTagValue{uint8_t{65}});
    EXPECT_EQ(TagOrder(record), (std::vector<std::string>{"aa", "bb"}));
    EXPECT_THROW(record.AddTag("cc", AuxTagValue{}), std::runtime_error);
    EXPECT_FALSE(record.HasTag("cc"));
}

TEST(RawBamRecord, TagsById)
{
    RawBamRecord record;
    record.CreateOrEditTag(RecordTagId::zm, int32_t{5});
    record.CreateOrEditTag(RecordTagId::rq, 0.5f);
    // Editing zm by id moves it behind rq, as EditTag by name does.
    record.CreateOrEditTag(RecordTagId::zm, int32_t{6});
    EXPECT_TRUE(record.HasTagById(RecordTagId::zm));
    EXPECT_EQ(record.TagValueById(RecordTagId::zm), AuxTagValue{int32_t{6}});
    EXPECT_EQ(TagOrder(record), (std::vector<std::string>{"rq", "zm"}));
    // QUAL and SEQ are ids for record fields, not aux tags: they are never found as tags, and
    // writing them as a tag throws.
    EXPECT_FALSE(record.HasTagById(RecordTagId::QUAL));
    EXPECT_FALSE(record.HasTagById(RecordTagId::SEQ));
    EXPECT_TRUE(record.TagValueById(RecordTagId::SEQ).IsEmpty());
    EXPECT_THROW(record.CreateOrEditTag(RecordTagId::QUAL, int32_t{1}), std::runtime_error);
    // An id outside the known range throws std::out_of_range instead of being treated as absent.
    EXPECT_THROW(record.HasTagById(static_cast<RecordTagId>(48)), std::out_of_range);
}

TEST(RawBamRecord, TagTextReadsTextsWhereTheyAreStored)
{
    RawBamRecord record;
    record.AddTag("dt", "ACGT");
    record.AddTag("pc", "");
    AuxTagValue hex{"1AE3"};
    hex.SetModifier(AuxTagModifier::HEX_STRING);
    record.AddTag("xh", hex);
    record.AddTag("zm", int32_t{5});
    record.AddTag("pa", std::vector<uint16_t>{1, 2});

    // TagText returns a view for both Z and H tags, including an empty text.
    EXPECT_EQ(record.TagText("dt"), std::optional<std::string_view>{"ACGT"});
    EXPECT_EQ(record.TagText("pc"), std::optional<std::string_view>{""});
    EXPECT_EQ(record.TagText("xh"), std::optional<std::string_view>{"1AE3"});
    // An absent tag and a name of the wrong length both give nullopt. Only a tag of another type
    // throws.
    EXPECT_EQ(record.TagText("st"), std::nullopt);
    EXPECT_EQ(record.TagText("d"), std::nullopt);
    ExpectError([&] { record.TagText("pa"); },
                "[vkbam] BAM record ERROR: tag pa is not text (stored as 'B:S'):\n  read: ");
    // The view follows the record's own bytes.
    EXPECT_EQ(record.TagText("dt")->data(),
              reinterpret_cast<const char*>(record.AuxBlock().data()) + record.TagOffset("dt") + 1);
}

TEST(RawBamRecord, WholeTagMapIsWrittenInNameOrder)
{
    RawBamRecord record;
    record.SetSequenceAndQualities("AC", "II");
    record.AddTag("zm", int32_t{1});
    record.AddTag("RG", "x");
    AuxTagMap tags = record.Tags();
    tags["qs"] = int32_t{0};
    tags["zz"] = AuxTagValue{};
    // SetTags writes the whole map in name order by byte value, so "RG" comes before the lowercase
    // names. It drops tags with empty values, here zz, and leaves the sequence in place.
    record.SetTags(tags);
    EXPECT_EQ(TagOrder(record), (std::vector<std::string>{"RG", "qs", "zm"}));
    EXPECT_EQ(record.SequenceLength(), 2);
    // An empty map clears both the aux block and the index.
    record.SetTags({});
    EXPECT_TRUE(record.AuxBlock().empty());
    EXPECT_TRUE(record.TagIndex().empty());
}

TEST(RawBamRecord, MalformedAuxDataFailsTheIndexRebuild)
{
    struct Case
    {
        const char* label;
        char type;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    const std::string prefix = "[vkbam] BAM record ERROR: ";
    // Each case appends one raw field after a valid "ok" tag. Unprintable type bytes are printed
    // in hex.
    const std::vector<Case> cases{
        {"unknown type", 'd', {0, 0, 0, 0}, prefix + "unsupported tag-type encountered: d"},
        {"unknown subtype", 'B', {'x', 0, 0, 0, 0}, prefix + "unsupported array-tag-type encountered: x"},
        {"unprintable type", '\x07', {0, 0, 0, 0}, prefix + "unsupported tag-type encountered: 0x07"},
        {"unprintable subtype", 'B', {0xC3, 0, 0, 0, 0}, prefix + "unsupported array-tag-type encountered: 0xc3"},
        {"negative count", 'B', {'C', 0xFF, 0xFF, 0xFF, 0xFF}, prefix + "tag 'xx' holds a negative array count: -1"},
        {"count past the end",
         'B',
         {'I', 2, 0, 0, 0, 1, 0, 0, 0},
         prefix + "tag 'xx' holds an array count that runs past the end of the aux block: 2"},
        {"unterminated text", 'Z', {'a', 'b'}, prefix + "tag 'xx' holds an unterminated text"},
        {"cut integer", 'i', {1, 2}, prefix + "tag 'xx' runs past the end of the aux block"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RawBamRecord record;
        record.AddTag("ok", int32_t{1});
        bam1_t* raw = record.HtslibRecord();
        ASSERT_EQ(bam_aux_append(raw, "xx", c.type, static_cast<int>(c.bytes.size()), c.bytes.data()), 0);
        ExpectError([&] { record.RebuildTagIndex(); }, c.message);
        // A failed rebuild leaves the index empty rather than half-built.
        EXPECT_TRUE(record.TagIndex().empty());
        // Lookups after the failure rescan and fail again instead of reading past the block.
        EXPECT_THROW(record.TagOffset("xx"), std::runtime_error);
        EXPECT_THROW(record.Tags(), std::runtime_error);
    }
}

TEST(RawBamRecord, CigarOperations)
{
    RawBamRecord record;
    EXPECT_TRUE(record.CigarData().empty());

    const std::vector<Data::CigarOperation> cigar{Op('S', 2), Op('=', 5), Op('D', 1), Op('X', 3)};
    record.SetSequenceAndQualities("ACGTACGTAC", "");
    record.AddTag("zm", int32_t{3});
    // Setting the CIGAR leaves the sequence and tags behind it intact.
    record.SetCigarData(cigar);
    EXPECT_EQ(record.CigarData(), cigar);
    EXPECT_EQ(record.SequenceLength(), 10);
    EXPECT_EQ(record.TagValue("zm"), AuxTagValue{int32_t{3}});

    // SetCigarData accepts 'M', but CigarData refuses it on reading.
    record.SetCigarData(std::vector<Data::CigarOperation>{Op('M', 10)});
    ExpectError([&] { record.CigarData(); },
                "[vkcore] CIGAR operation ERROR: 'M' is not allowed in Veskor BAM files. Use 'X/=' instead.");
}

TEST(RawBamRecord, LongCigarComesFromTheCgTagOnlyForOldHtslib)
{
    RawBamRecord record;
    record.SetSequenceAndQualities("ACGTA", "");
    // Following the SAM convention, a long CIGAR is stored as read length S and reference length
    // N, with the real operations in CG. Here 3=2D2X uses 5 query and 7 reference bases, hence
    // 5S7N.
    const std::vector<Data::CigarOperation> placeholder{Op('S', 5), Op('N', 7)};
    const std::vector<Data::CigarOperation> real{Op('=', 3), Op('D', 2), Op('X', 2)};
    record.SetCigarData(placeholder);
    std::vector<uint32_t> words;
    for (const auto op : real) words.push_back(op.Raw());
    record.AddTag("CG", words);

    // Unmapped position: the stored CIGAR.
    EXPECT_EQ(internal::RecordCigar(record, false), placeholder);
    record.HtslibRecord()->core.tid = 0;
    record.HtslibRecord()->core.pos = 10;
    // Once mapped, passing false takes the CIGAR from CG, while passing true keeps the stored one.
    // CigarData returns the stored one here.
    EXPECT_EQ(internal::RecordCigar(record, false), real);
    EXPECT_EQ(internal::RecordCigar(record, true), placeholder);
    EXPECT_EQ(record.CigarData(), placeholder);

    // An empty CG array falls back to the stored CIGAR.
    record.EditTag("CG", std::vector<uint32_t>{});
    EXPECT_EQ(internal::RecordCigar(record, false), placeholder);
}

TEST(RawBamRecord, CopiesAreIndependent)
{
    RawBamRecord original;
    original.SetName("a");
    original.AddTag("zm", int32_t{1});
    RawBamRecord copy{original};
    // The copy has its own bytes, so editing and renaming it leave the original untouched.
    copy.EditTag("zm", int32_t{2});
    copy.SetName("b");
    EXPECT_EQ(original.TagValue("zm"), AuxTagValue{int32_t{1}});
    EXPECT_EQ(original.Name(), "a");

    RawBamRecord assigned;
    assigned = copy;
    EXPECT_EQ(assigned.Name(), "b");
    EXPECT_EQ(assigned.TagValue("zm"), AuxTagValue{int32_t{2}});
    // Assignment rebuilds the index too, so offsets resolve in the target.
    EXPECT_EQ(assigned.TagOffset("zm"), 2);
    const RawBamRecord& self = assigned;
    // Assigning a record to itself leaves it unchanged.
    assigned = self;
    EXPECT_EQ(assigned.Name(), "b");

    // A copy of a raw htslib record builds its index.
    RawBamRecord fromHtslib{*original.HtslibRecord()};
    EXPECT_EQ(fromHtslib.TagIndex().size(), 1u);
    EXPECT_EQ(fromHtslib.TagValue("zm"), AuxTagValue{int32_t{1}});
}

TEST(RawBamRecord, MovedFromRecordIsEmptyAndCanBeFilledAgain)
{
    RawBamRecord source;
    source.SetName("read");
    source.AddTag("zm", int32_t{4});
    RawBamRecord target{std::move(source)};
    EXPECT_EQ(target.Name(), "read");
    EXPECT_EQ(target.TagValue("zm"), AuxTagValue{int32_t{4}});

    // The moved-from record reads as a fresh empty one: no name, no tags, no index and unmapped.
    EXPECT_EQ(source.Name(), "");
    EXPECT_TRUE(source.Tags().empty());
    EXPECT_TRUE(source.TagIndex().empty());
    EXPECT_FALSE(source.IsMapped());

    // Filling it anew, as a reader does.
    ASSERT_NE(bam_copy1(source.HtslibRecord(), target.HtslibRecord()), nullptr);
    source.RebuildTagIndex();
    EXPECT_EQ(source.Name(), "read");
    EXPECT_EQ(source.TagOffset("zm"), 2);

    RawBamRecord assigned;
    assigned = std::move(target);
    EXPECT_EQ(assigned.Name(), "read");
    // Copy assignment into a moved-from record fills it again.
    target = source;
    EXPECT_EQ(target.Name(), "read");
}

}  // namespace
}  // namespace Veskor::BAM
