/*
 * Tests for cutting a BAM record down to a sub-range of its query, both in place with
 * ClipToQueryRange and as a new record from ClippedCopy. The helpers build a CCS record whose
 * bases, qualities, text tags and kinetics all have one value per base, so each cut can be checked
 * against slices of an untouched copy. The tests check several things: per-base, per-pulse and
 * base-modification tags stay aligned with the kept bases; qs and qe are added; ranges are
 * clamped; tags of the wrong type fail with named errors; and a cut mapped record still reads back
 * through htslib.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <htslib/sam.h>

#include "bam/record/BamRecord.h"
#include "bam/record/ClippedCopy.h"
#include "bam/record/VirtualZmwBamRecord.h"
#include "tests/bam/record/RecordTestSupport.h"
#include "tests/support/Htslib.h"
#include "tests/support/TempDir.h"

namespace Veskor::BAM {
namespace {

using test::Bytes;
using test::ExpectError;
using test::MakeHeader;
using test::MakeRecord;
using test::Op;

// Lists tag names in the order the tag index holds them. Each entry's offset points at the type
// byte just past the two-character name, so the name is the two bytes before it.
std::vector<std::string> TagOrder(const RawBamRecord& record)
{
    std::vector<std::string> names;
    const auto block = record.AuxBlock();
    for (const auto& entry : record.TagIndex()) {
        const auto at = static_cast<std::size_t>(entry.offset);
        names.push_back({static_cast<char>(block[at - 2]), static_cast<char>(block[at - 1])});
    }
    return names;
}

// Repeats unit and truncates it to exactly n characters, so values stay distinct enough to show a
// shifted slice. For example, n = 12 gives "ACGTTGCAACAC".
std::string Sequence(int n, const std::string& unit = "ACGTTGCAAC")
{
    std::string s;
    while (static_cast<int>(s.size()) < n) s += unit;
    return s.substr(0, static_cast<std::size_t>(n));
}

// Builds n printable quality characters starting at '!' (33), wrapping every 90 so every character
// stays between 33 and 122. offset shifts the start, so Ramp(n, 5) never lines up with Ramp(n) at
// the same index.
std::string Ramp(int n, int offset = 0)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(33 + (i + offset) % 90);
    return s;
}

// A CCS record of n bases with qualities, quality and base text tags and kinetics.
BamRecord CcsRecord(const test::HeaderWithReadGroup& header, int n)
{
    // ip gets i*3 and pw gets i*7. For n = 100, ip values past 255 wrap in uint8, which is
    // harmless because the tests compare the cut record against slices of the original, not
    // against the formula.
    BamRecord record = MakeRecord("m/7/ccs", Sequence(n), Ramp(n), header.header);
    std::vector<uint8_t> ip(static_cast<std::size_t>(n));
    std::vector<uint16_t> pw(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        ip[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i * 3);
        pw[static_cast<std::size_t>(i)] = static_cast<uint16_t>(i * 7);
    }
    auto& raw = record.Raw();
    raw.AddTag("RG", header.id);
    raw.AddTag("zm", int32_t{7});
    raw.AddTag("dq", Ramp(n, 5));
    raw.AddTag("dt", Sequence(n, "TTGCA"));
    raw.AddTag("ip", ip);
    raw.AddTag("pw", pw);
    raw.AddTag("rq", 0.99f);
    return record;
}

TEST(ClipToQueryRange, CcsPieceKeepsItsBasesAndPerBaseTags)
{
    const auto header = MakeHeader("CCS", "CodecV1", "Frames");
    BamRecord record = CcsRecord(header, 100);
    // Copied before the cut so every expected value is a slice of the untouched record.
    const BamRecord original = record;
    // The range is half-open, so [10, 30) keeps 20 bases. A CCS query starts at 0, so qs and qe
    // equal these bounds.
    record.ClipToQueryRange(10, 30);

    EXPECT_EQ(record.FetchBases(), original.FetchBases().substr(10, 20));
    EXPECT_EQ(record.Raw().TagValue("qs"), AuxTagValue(int32_t{10}));
    EXPECT_EQ(record.Raw().TagValue("qe"), AuxTagValue(int32_t{30}));
    const auto quals = original.FetchQualities();
    EXPECT_EQ(record.FetchQualities(), Data::QualityValues(quals.begin() + 10, quals.begin() + 30));
    EXPECT_EQ(record.Raw().TagValue("dq").ToString(), Ramp(100, 5).substr(10, 20));
    EXPECT_EQ(record.Raw().TagValue("dt").ToString(), Sequence(100, "TTGCA").substr(10, 20));
    const auto ip = original.Raw().TagValue("ip").ToUInt8Array();
    const auto pw = original.Raw().TagValue("pw").ToUInt16Array();
    EXPECT_EQ(record.Raw().TagValue("ip").ToUInt8Array(), std::vector<uint8_t>(ip.begin() + 10, ip.begin() + 30));
    EXPECT_EQ(record.Raw().TagValue("pw").ToUInt16Array(), std::vector<uint16_t>(pw.begin() + 10, pw.begin() + 30));
    // Tags stand in name order, then the new query range.
    EXPECT_THAT(TagOrder(record.Raw()), ::testing::ElementsAre("RG", "dq", "dt", "ip", "pw", "rq", "zm", "qs", "qe"));
}

TEST(ClipToQueryRange, ClippedCopyEqualsCopyThenClipByteForByte)
{
    // The {20, 20} pair is an empty cut and {7, 61} ends exactly at the last base. ClippedCopy
    // must match copy-then-clip byte for byte in both cases as well as in the interior ones.
    const auto header = MakeHeader("CCS", "CodecV2/3/5", "CodecV1");
    const BamRecord original = CcsRecord(header, 61);
    for (const auto& [start, end] : std::vector<std::pair<int, int>>{{0, 1}, {1, 60}, {13, 14}, {20, 20}, {7, 61}}) {
        BamRecord inPlace = original;
        inPlace.ClipToQueryRange(start, end);
        EXPECT_EQ(Bytes(ClippedCopy(original, start, end)), Bytes(inPlace)) << start << "-" << end;
    }
    // A range covering the whole record leaves the copy byte-identical to its source.
    EXPECT_EQ(Bytes(ClippedCopy(original, 0, 61)), Bytes(original));
}

TEST(ClipToQueryRange, RangeCoveringTheRecordChangesNothing)
{
    const auto header = MakeHeader("CCS");
    const BamRecord original = CcsRecord(header, 40);
    // {-5, 100} is clamped to [0, 40), the same range as the first pair, so neither cut changes a
    // byte or adds qs.
    for (const auto& [start, end] : std::vector<std::pair<int, int>>{{0, 40}, {-5, 100}}) {
        BamRecord record = original;
        record.ClipToQueryRange(start, end);
        EXPECT_EQ(Bytes(record), Bytes(original));
        EXPECT_FALSE(record.Raw().HasTag("qs"));
    }
}

TEST(ClipToQueryRange, RangeReachingOutsideIsClamped)
{
    const auto header = MakeHeader("SUBREAD");
    // The name's 100_140 suffix gives the subread its query range, so clip bounds are query
    // positions rather than offsets into the 40 bases.
    BamRecord record = MakeRecord("m/7/100_140", Sequence(40), Ramp(40), header.header);
    record.Raw().AddTag("RG", header.id);
    // Clamped to [100, 110): offsets 0 to 10 of the bases are kept.
    record.ClipToQueryRange(90, 110);
    EXPECT_EQ(record.FetchBases(), Sequence(40).substr(0, 10));
    EXPECT_EQ(record.QueryStart(), 100);
    EXPECT_EQ(record.QueryEnd(), 110);

    BamRecord beyond = MakeRecord("m/7/100_140", Sequence(40), Ramp(40), header.header);
    beyond.Raw().AddTag("RG", header.id);
    // Both bounds lie past the query end, so both clamp to 140, leaving an empty record with qs =
    // qe = 140.
    beyond.ClipToQueryRange(150, 160);
    EXPECT_EQ(beyond.FetchBases(), "");
    EXPECT_EQ(beyond.QueryStart(), 140);
    EXPECT_EQ(beyond.QueryEnd(), 140);
}

TEST(ClipToQueryRange, EmptyClipKeepsTagsEmpty)
{
    const auto header = MakeHeader("CCS");
    BamRecord record = CcsRecord(header, 30);
    record.Raw().AddTag("pc", "aCgTTacG");
    record.Raw().AddTag("pa", std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8});
    // A zero-length cut keeps every sliced tag, but as an empty value of its own type, rather than
    // removing it.
    record.ClipToQueryRange(5, 5);
    EXPECT_EQ(record.Raw().SequenceLength(), 0);
    EXPECT_EQ(record.Raw().TagValue("dq"), AuxTagValue(std::string{}));
    EXPECT_EQ(record.Raw().TagValue("dt"), AuxTagValue(std::string{}));
    EXPECT_EQ(record.Raw().TagValue("ip"), AuxTagValue(std::vector<uint8_t>{}));
    EXPECT_EQ(record.Raw().TagValue("pc"), AuxTagValue(std::string{}));
    EXPECT_EQ(record.Raw().TagValue("pa"), AuxTagValue(std::vector<uint16_t>{}));
    EXPECT_EQ(record.Raw().TagValue("qs"), AuxTagValue(int32_t{5}));
    EXPECT_EQ(record.Raw().TagValue("qe"), AuxTagValue(int32_t{5}));
}

TEST(ClipToQueryRange, ReverseStrandKeepsNativeBasesAndStoresTheirComplement)
{
    const auto header = MakeHeader("CCS");
    BamRecord record = MakeRecord("m/7/ccs", "AACGTTTGCA", "ABCDEFGHIJ", header.header);
    record.Raw().AddTag("RG", header.id);
    // With BAM_FREVERSE set, the stored bases are the reverse complement of the read. FetchBases
    // returns the native order, so stored "AACGTTTGCA" reads "TGCAAACGTT".
    record.Raw().HtslibRecord()->core.flag |= BAM_FREVERSE;
    const std::string native = record.FetchBases();
    ASSERT_EQ(native, "TGCAAACGTT");
    // The range counts native bases: [0, 5) keeps native "TGCAA", which is stored reversed and
    // complemented.
    record.ClipToQueryRange(0, 5);
    EXPECT_EQ(record.FetchBases(), "TGCAA");
    std::string stored;
    const bam1_t* b = record.Raw().HtslibRecord();
    // Decodes each stored 4-bit base code with htslib's seq_nt16_str to see the bases as they sit
    // in the record.
    for (int i = 0; i < b->core.l_qseq; ++i) stored += seq_nt16_str[bam_seqi(bam_get_seq(b), i)];
    EXPECT_EQ(stored, "TTGCA");
    // Stored qualities 'A' to 'J' are Phred 32 to 41. In native order the first five are 41 down
    // to 37.
    EXPECT_EQ(record.FetchQualities(), Data::QualityValues({41, 40, 39, 38, 37}));
}

// The codec tells how to read kinetics, never how a piece stores them: 8-bit codes stay codes and
// 16-bit frame counts stay frame counts under every codec, with the values stored.
TEST(ClipToQueryRange, KineticsKeepTheirStoredTypeUnderEveryCodec)
{
    // Each pair gives the IPD codec and the pulse-width codec written into the read group header.
    const std::vector<std::pair<std::string, std::string>> codecs{{"CodecV1", "CodecV1"},
                                                                  {"Frames", "Frames"},
                                                                  {"Frames", "CodecV1"},
                                                                  {"CodecV1", "Frames"},
                                                                  {"CodecV2/3/5", "CodecV1"}};
    const std::vector<uint8_t> codes{10, 64, 128, 255};
    // Unlike codes, these frame counts include values above 255, which can only be held in a
    // uint16_t array.
    const std::vector<uint16_t> frames{10, 65, 624, 1000};
    for (const auto& [ipd, pulseWidth] : codecs) {
        const auto header = MakeHeader("CCS", ipd, pulseWidth);
        for (const bool wide : {false, true}) {
            SCOPED_TRACE(ipd + " / " + pulseWidth + (wide ? ", frame counts" : ", codes"));
            BamRecord record = MakeRecord("m/7/ccs", "ACGT", "", header.header);
            record.Raw().AddTag("RG", header.id);
            for (const char* tag : {"ip", "pw", "fi", "fp", "ri", "rp"})
                record.Raw().AddTag(tag, wide ? AuxTagValue{frames} : AuxTagValue{codes});
            // Four bases cut to [1, 3) keep indices 1 and 2. For the reversed tags ri and rp the
            // mirrored range is [4-3, 4-1), the same indices.
            record.ClipToQueryRange(1, 3);
            // Reversed kinetics keep the mirrored range, which here is the same one.
            const AuxTagValue kept =
                wide ? AuxTagValue{std::vector<uint16_t>{65, 624}} : AuxTagValue{std::vector<uint8_t>{64, 128}};
            for (const char* tag : {"ip", "pw", "fi", "fp", "ri", "rp"})
                EXPECT_EQ(record.Raw().TagValue(tag), kept) << tag;
        }
    }
}

// Codes are read with the tag's own codec (the IPD one for ip, fi, ri, the pulse-width one for pw,
// fp, rp): a code only the other codec knows is refused, one its own knows is kept.
TEST(ClipToQueryRange, KineticsCodesAreReadWithTheirTagsCodec)
{
    const std::string narrow = "CodecV2/2/4";  // codes 0 to 63
    // Only 200 lies outside the narrow codec's range, and it sits at index 1, inside the kept
    // range [1, 3).
    const std::vector<uint8_t> codes{10, 200, 20, 30};
    for (const bool narrowIpd : {true, false}) {
        const auto header = MakeHeader("CCS", narrowIpd ? narrow : "CodecV1", narrowIpd ? "CodecV1" : narrow);
        for (const std::string tag : {"ip", "pw", "fi", "fp", "ri", "rp"}) {
            const bool ipdTag = tag == "ip" || tag == "fi" || tag == "ri";
            SCOPED_TRACE(tag + (narrowIpd ? " under a narrow IPD codec" : " under a narrow pulse-width codec"));
            BamRecord record = MakeRecord("m/7/ccs", "ACGT", "", header.header);
            record.Raw().AddTag("RG", header.id);
            record.Raw().AddTag(tag, codes);
            // The failure comes only when the tag's own codec is the narrow one. The other codec's
            // narrowness does not matter for this tag.
            if (ipdTag == narrowIpd) {
                ExpectError([&] { record.ClipToQueryRange(1, 3); },
                            "[vkcore] invalid frame encoding ERROR: 200 is out of range [0,63]");
            } else {
                record.ClipToQueryRange(1, 3);
                // Accepted codes are kept exactly as stored, not converted to frames or
                // re-encoded.
                EXPECT_EQ(record.Raw().TagValue(tag), (AuxTagValue{std::vector<uint8_t>{200, 20}}));
            }
        }
    }
}

TEST(ClipToQueryRange, ReversedKineticsKeepTheMirroredFrames)
{
    const auto header = MakeHeader("CCS", "Frames", "Frames");
    BamRecord record = MakeRecord("m/7/ccs", Sequence(10), "", header.header);
    record.Raw().AddTag("RG", header.id);
    record.Raw().AddTag("ri", std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // ri runs against the read direction, so [2, 5) of 10 bases keeps the mirrored indices [10-5,
    // 10-2) = [5, 8), which hold 5, 6 and 7.
    record.ClipToQueryRange(2, 5);
    EXPECT_EQ(record.Raw().TagValue("ri"), AuxTagValue(std::vector<uint16_t>{5, 6, 7}));
}

TEST(ClipToQueryRange, BaseModificationsAreCut)
{
    const auto header = MakeHeader("CCS");
    BamRecord record = MakeRecord("m/7/ccs", "CACGCC", "", header.header);
    record.Raw().AddTag("RG", header.id);
    // The Cs of CACGCC sit at 0, 2, 4 and 5. "1,0" skips one C and marks the C at 2, then marks
    // the next C at 4; ML gives their probabilities 200 and 100.
    record.Raw().AddTag("MM", "C+m,1,0;");
    record.Raw().AddTag("ML", std::vector<uint8_t>{200, 100});
    BamRecord reverse = record;
    // [3, 6) keeps "GCC". The call at 2 is dropped with its 200, and the call at 4 becomes the
    // piece's first C, so its skip count is 0.
    record.ClipToQueryRange(3, 6);
    EXPECT_EQ(record.Raw().TagValue("MM"), AuxTagValue("C+m,0;"));
    EXPECT_EQ(record.Raw().TagValue("ML"), AuxTagValue(std::vector<uint8_t>{100}));

    // Counting runs over native bases: stored GGCGTG on the reverse strand reads CACGCC.
    reverse.Raw().SetSequenceAndQualities("GGCGTG", "");
    reverse.Raw().HtslibRecord()->core.flag |= BAM_FREVERSE;
    reverse.ClipToQueryRange(3, 6);
    EXPECT_EQ(reverse.Raw().TagValue("MM"), AuxTagValue("C+m,0;"));
}

TEST(ClipToQueryRange, BaseModificationsWithoutProbabilitiesFail)
{
    const auto header = MakeHeader("CCS");
    BamRecord record = MakeRecord("m/7/ccs", "CACGCC", "", header.header);
    record.Raw().AddTag("RG", header.id);
    record.Raw().AddTag("MM", "C+m,1,0;");
    // Cutting MM needs ML alongside it; without ML the clip throws.
    ExpectError([&] { record.ClipToQueryRange(3, 6); },
                "[vkbam] BAM record ERROR: cannot clip 'Mm' tag without a corresponding 'Ml' tag.");
}

// pc holds one character per pulse, and its uppercase letters are the pulses called as bases: C at
// pulse 1 and T at pulse 3 match the bases "CT". The other pulse tags have one value per pulse.
TEST(ClipToQueryRange, PulseTagsFollowTheBaseCalls)
{
    const auto header = MakeHeader("CCS", "CodecV1", "CodecV1");
    const auto make = [&] {
        BamRecord record = MakeRecord("m/7/ccs", "CT", "", header.header);
        record.Raw().AddTag("RG", header.id);
        record.Raw().AddTag("pc", "aCgT");
        record.Raw().AddTag("pt", "wxyz");
        record.Raw().AddTag("pv", "!5I~");
        record.Raw().AddTag("pa", std::vector<uint16_t>{15, 25, 35, 45});
        record.Raw().AddTag("pd", std::vector<uint8_t>{64, 128, 2, 3});
        record.Raw().AddTag("sf", std::vector<uint32_t>{100, 200, 300, 400});
        record.Raw().AddTag("pe", std::vector<uint8_t>{9, 8, 7, 6});
        return record;
    };
    BamRecord second = make();
    // Keeping base 1 keeps only pulse 3, the T call. The 'g' pulse before it is dropped from pc,
    // pt, pv, pa, pd and sf alike.
    second.ClipToQueryRange(1, 2);
    EXPECT_EQ(second.Raw().TagValue("pc"), AuxTagValue("T"));
    EXPECT_EQ(second.Raw().TagValue("pt"), AuxTagValue("z"));
    EXPECT_EQ(second.Raw().TagValue("pv"), AuxTagValue("~"));
    EXPECT_EQ(second.Raw().TagValue("pa"), AuxTagValue(std::vector<uint16_t>{45}));
    // pd is stored as a uint8_t array but comes back from the cut as a uint16_t array.
    EXPECT_EQ(second.Raw().TagValue("pd"), AuxTagValue(std::vector<uint16_t>{3}));
    EXPECT_EQ(second.Raw().TagValue("sf"), AuxTagValue(std::vector<uint32_t>{400}));
    // pe is not cut by pulse and stays whole.
    EXPECT_EQ(second.Raw().TagValue("pe"), AuxTagValue(std::vector<uint8_t>{9, 8, 7, 6}));

    BamRecord both = make();
    both.Raw().AddTag("qs", int32_t{0});  // a CCS range is always [0, length)
    BamRecord first = both;
    // Keeping base 0 keeps only its call, pulse 1. The leading 'a' pulse is dropped, so pc is "C".
    first.ClipToQueryRange(0, 1);
    EXPECT_EQ(first.Raw().TagValue("pc"), AuxTagValue("C"));
    EXPECT_EQ(first.Raw().TagValue("pd"), AuxTagValue(std::vector<uint16_t>{192}));

    // Without "pc" the per-pulse tags stay whole.
    BamRecord noCalls = make();
    // Without pc there is no map from pulses to bases, so the per-pulse tags are left whole.
    noCalls.Raw().RemoveTag("pc");
    noCalls.ClipToQueryRange(1, 2);
    EXPECT_EQ(noCalls.Raw().TagValue("pa"), AuxTagValue(std::vector<uint16_t>{15, 25, 35, 45}));
}

TEST(ClipToQueryRange, PhotonsOfAnotherTypeFail)
{
    const auto header = MakeHeader("CCS");
    BamRecord record = MakeRecord("m/7/ccs", "CT", "", header.header);
    record.Raw().AddTag("RG", header.id);
    record.Raw().AddTag("pc", "CT");
    // pm is stored as uint8_t here, but its cut needs a uint16_t array.
    record.Raw().AddTag("pm", std::vector<uint8_t>{1, 2});
    ExpectError([&] { record.ClipToQueryRange(1, 2); },
                "[vkbam] BAM record ERROR: photons are not a uint16_t array, tag pm");
}

// A tag its cut cannot read is named with its read and its stored type, never reported as a bare
// variant error.
TEST(ClipToQueryRange, TagsOfTheWrongTypeFail)
{
    const auto header = MakeHeader("CCS");
    struct Case
    {
        std::string tag;
        AuxTagValue value;
        std::string stored;
    };
    // The stored column is the type the error prints: a SAM type letter, or "B:" followed by the
    // array subtype.
    const std::vector<Case> cases{
        {"ip", AuxTagValue{"12"}, "Z"},
        {"pw", AuxTagValue{std::vector<int16_t>{1, 2}}, "B:s"},
        {"dq", AuxTagValue{int32_t{5}}, "i"},
        {"dt", AuxTagValue{std::vector<uint8_t>{1, 2}}, "B:C"},
        {"ML", AuxTagValue{std::vector<uint16_t>{1}}, "B:S"},
        {"MM", AuxTagValue{int32_t{1}}, "i"},
        {"pc", AuxTagValue{int32_t{1}}, "i"},
    };
    for (const auto& [tag, value, stored] : cases) {
        SCOPED_TRACE(tag);
        BamRecord record = MakeRecord("m/7/ccs", "CT", "", header.header);
        record.Raw().AddTag("RG", header.id);
        // The partner tag is present in each modification case, so the failure comes from the
        // mistyped tag rather than from a missing partner.
        if (tag == "ML") record.Raw().AddTag("MM", "C+m,0;");
        if (tag == "MM") record.Raw().AddTag("ML", std::vector<uint8_t>{1});
        record.Raw().AddTag(tag, value);
        ExpectError([&] { record.ClipToQueryRange(1, 2); }, "[vkbam] BAM record ERROR: tag " + tag +
                                                                " has a type it cannot be cut in (stored as '" +
                                                                stored + "'):\n  read: m/7/ccs");
    }
    BamRecord record = MakeRecord("m/7/ccs", "CT", "", header.header);
    record.Raw().AddTag("RG", header.id);
    record.Raw().AddTag("pc", "CT");
    // With pc present, sf is cut per pulse and must be a uint32_t array; uint16_t is refused with
    // its own message.
    record.Raw().AddTag("sf", std::vector<uint16_t>{1, 2});
    ExpectError([&] { record.ClipToQueryRange(1, 2); },
                "[vkbam] BAM record ERROR: tag data are not a uint32_t array, tag sf");
}

TEST(ClipToQueryRange, UnknownReadGroupFails)
{
    const auto header = MakeHeader("CCS");
    BamRecord record = MakeRecord("m/7/ccs", "ACGT", "", header.header);
    // The read group id is not in the header, so the clip cannot get its read group and throws.
    record.Raw().AddTag("RG", "nosuchid");
    EXPECT_THROW(record.ClipToQueryRange(1, 2), std::runtime_error);
}

// Positions are counted from the query start into the bases, so a query range that is not the
// bases' own cannot be cut or stitched: it would copy the whole read as each piece, or drop bases.
TEST(ClipToQueryRange, QueryRangeThatDisagreesWithTheBasesFails)
{
    struct Case
    {
        std::string what;
        std::string readType;
        std::string name;
        std::vector<std::pair<std::string, int32_t>> tags;
        std::string expected;
    };
    // Each record holds 157 bases, but its query range, from qs and qe or parsed from the name,
    // spans a different count. A ZMW name without a range gives 0_0.
    const std::vector<Case> cases{
        {"no query range", "ZMW", "m/7", {}, "query range 0_0 does not match the read's 157 bases:\n  read: m/7"},
        {"qe below qs",
         "SUBREAD",
         "m/7/100_50",
         {{"qs", 100}, {"qe", 50}},
         "query range 100_50 does not match the read's 157 bases:\n  read: m/7/100_50"},
        {"range shorter than the bases",
         "SUBREAD",
         "m/7/0_100",
         {{"qs", 0}, {"qe", 100}},
         "query range 0_100 does not match the read's 157 bases:\n  read: m/7/0_100"},
        {"range from the name only",
         "SUBREAD",
         "m/7/10_20",
         {},
         "query range 10_20 does not match the read's 157 bases:\n  read: m/7/10_20"},
    };
    for (const Case& c : cases) {
        const auto header = MakeHeader(c.readType);
        BamRecord record = MakeRecord(c.name, Sequence(157), Ramp(157), header.header);
        record.Raw().AddTag("RG", header.id);
        for (const auto& [tag, value] : c.tags) record.Raw().AddTag(tag, value);
        const std::string message = "[vkbam] BAM record ERROR: " + c.expected;
        SCOPED_TRACE(c.what);
        // The check runs in all three entry points: ClippedCopy, an in-place clip, and stitching a
        // single piece into a VirtualZmwBamRecord.
        ExpectError([&] { (void)ClippedCopy(record, 0, 52); }, message);
        ExpectError(
            [&] {
                BamRecord copy = record;
                // (-10, 1000) would cover the whole record, which otherwise changes nothing, yet
                // it still throws. The range check comes before that shortcut.
                copy.ClipToQueryRange(-10, 1000);
            },
            message);
        std::vector<BamRecord> pieces{record};
        ExpectError([&] { VirtualZmwBamRecord stitched{pieces, header.header}; }, message);
    }
}

// Mapped records: the cut CIGAR must be one htslib reads back.
struct MappedCase
{
    // name becomes the test's suffix; reverse sets BAM_FREVERSE; and start and end are native
    // query positions.
    std::string name;
    std::vector<Data::CigarOperation> cigar;
    bool reverse;
    int start;
    int end;
    std::string expectedCigar;
    // The 0-based reference start expected after the cut, given an alignment that starts at 1000.
    int64_t expectedPosition;
};

// Renders the CIGAR as htslib stores it, for example "2D5=", so the result is compared after a BAM
// round trip rather than through the record's own accessors.
std::string CigarText(const bam1_t* b)
{
    std::string text;
    for (uint32_t i = 0; i < b->core.n_cigar; ++i) {
        const uint32_t op = bam_get_cigar(b)[i];
        text += std::to_string(bam_cigar_oplen(op)) + bam_cigar_opchr(op);
    }
    return text;
}

class MappedClip : public ::testing::TestWithParam<MappedCase>
{};

TEST_P(MappedClip, CigarAndPositionSurviveAnHtslibRoundTrip)
{
    const MappedCase& c = GetParam();
    const auto header = MakeHeader("SUBREAD");
    BamRecord record = MakeRecord("m/7/0_10", "ACGTACGTAC", "", header.header);
    record.Raw().AddTag("RG", header.id);
    test::MakeMapped(record, c.cigar, c.reverse);
    // Set after MakeMapped so that 1000 is the reference start for every case.
    record.Raw().HtslibRecord()->core.pos = 1000;
    record.ClipToQueryRange(c.start, c.end);

    const TestSupport::TempDir dir;
    const auto path = dir.File("clip.bam");
    const TestSupport::SamHeaderPtr hdr{sam_hdr_parse(30, "@SQ\tSN:chr1\tLN:100000\n")};
    {
        const TestSupport::HtsFilePtr out{sam_open(path.c_str(), "wb")};
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(sam_hdr_write(out.get(), hdr.get()), 0);
        ASSERT_GE(sam_write1(out.get(), hdr.get(), record.Raw().HtslibRecord()), 0);
    }

    const auto back = TestSupport::ReadBam(path);
    ASSERT_EQ(back.records.size(), 1u);
    EXPECT_EQ(CigarText(back.records[0].get()), c.expectedCigar);
    EXPECT_EQ(back.records[0]->core.pos, c.expectedPosition);
    // The read-back sequence length must equal the kept range, for example 4 for [6, 10).
    EXPECT_EQ(back.records[0]->core.l_qseq, c.end - c.start);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MappedClip,
    ::testing::Values(
        MappedCase{"FrontBeforeDeletion", {Op('=', 5), Op('D', 2), Op('=', 5)}, false, 5, 10, "2D5=", 1005},
        MappedCase{"FrontStraddlesDeletion", {Op('=', 5), Op('D', 2), Op('=', 5)}, false, 6, 10, "4=", 1008},
        MappedCase{"BackStraddlesSkip", {Op('=', 5), Op('N', 50), Op('=', 5)}, false, 0, 4, "4=", 1000},
        MappedCase{"BothEndsStraddle",
                   {Op('=', 4), Op('D', 3), Op('X', 2), Op('N', 9), Op('=', 4)},
                   false,
                   5,
                   6,
                   "1X9N",
                   1008},
        MappedCase{"ReverseNativeFrontAtGenomicEnd", {Op('S', 2), Op('=', 8)}, true, 4, 10, "2S4=", 1000},
        MappedCase{"ReverseNativeBackMovesPosition", {Op('=', 5), Op('D', 2), Op('=', 5)}, true, 0, 4, "4=", 1008}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace Veskor::BAM
