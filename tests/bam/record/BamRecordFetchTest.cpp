/*
 * Tests BamRecord's Fetch calls, which read per-base data from the record's own sequence and
 * qualities or from named tags. For the record's own data, the reverse flag makes Fetch
 * reverse-complement the bases and reverse the qualities, while tag data keeps its stored order.
 * Kinetic tags are decoded with the codecs of the header read group that "RG" names. The alignment
 * options replay the CIGAR to insert gaps or drop soft clips. The pulse-to-base map is derived
 * from "pc" and cached on the record until ResetDerivedData is called.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bam/record/BamRecord.h"
#include "tests/bam/record/RecordTestSupport.h"

namespace Veskor::BAM {
namespace {

using test::ExpectError;
using test::MakeHeader;
using test::MakeRecord;
using test::Op;
using Qualities = std::vector<uint8_t>;

// Sets BAM_FREVERSE in the htslib core flags. Because the record is taken by value, the flip
// applies to the returned copy.
BamRecord Reverse(BamRecord record)
{
    record.Raw().HtslibRecord()->core.flag |= BAM_FREVERSE;
    return record;
}

// Copies the quality container into a plain vector so EXPECT_EQ can compare it with a brace list.
Qualities AsVector(const Data::QualityValues& values) { return Qualities(values.begin(), values.end()); }

TEST(BamRecordFetch, OwnSequenceAndQualitiesComeBackInNativeOrientation)
{
    const auto forward = MakeRecord("r", "AACG", "");
    // Qualities use the SAM offset of 33: '+', '5' and '?' are 43, 53 and 63, which gives 10, 20
    // and 30.
    const auto withQualities = MakeRecord("r", "AAC", "+5?");
    EXPECT_EQ(withQualities.FetchBases(), "AAC");
    EXPECT_EQ(AsVector(withQualities.FetchQualities()), (Qualities{10, 20, 30}));

    const auto reverse = Reverse(MakeRecord("r", "AACG", ""));
    // On the reverse strand, AACG is reverse-complemented to CGTT, and qualities 10, 20, 30 come
    // back as 30, 20, 10.
    EXPECT_EQ(reverse.FetchBases(), "CGTT");
    EXPECT_EQ(Reverse(MakeRecord("r", "AAC", "+5?")).FetchBases(), "GTT");
    EXPECT_EQ(AsVector(Reverse(MakeRecord("r", "AAC", "+5?")).FetchQualities()), (Qualities{30, 20, 10}));

    // "=" has no complement: a zero byte at the mirrored position.
    const auto withEquals = Reverse(MakeRecord("r", "=AC", ""));
    // The length argument keeps the trailing zero byte in the string. A plain literal would stop
    // before it.
    EXPECT_EQ(withEquals.FetchBases(), std::string("GT\0", 3));

    // IUPAC codes decode and complement.
    EXPECT_EQ(Reverse(MakeRecord("r", "RYKMN", "")).FetchBases(), "NKMRY");

    EXPECT_EQ(forward.FetchBases(), "AACG");
    // An empty sequence gives an empty string rather than an error.
    EXPECT_TRUE(MakeRecord("r", "", "").FetchBases().empty());
}

TEST(BamRecordFetch, QualityValuesAreCappedAndAbsentOnesEmpty)
{
    // With no stored qualities the result is empty, not a run of placeholder values.
    EXPECT_TRUE(MakeRecord("r", "ACGT", "").FetchQualities().empty());
    EXPECT_TRUE(MakeRecord("r", "", "").FetchQualities().empty());
    auto high = MakeRecord("r", "AC", "");
    // Writes raw bytes straight into htslib's quality buffer, bypassing any setter. 100 comes back
    // capped at 93, and 93 passes unchanged.
    bam_get_qual(high.Raw().HtslibRecord())[0] = 100;
    bam_get_qual(high.Raw().HtslibRecord())[1] = 93;
    EXPECT_EQ(AsVector(high.FetchQualities()), (Qualities{93, 93}));

    auto tagged = Reverse(MakeRecord("r", "ACG", ""));
    // Tag qualities are text with the same offset and stay in stored order on this reverse record:
    // '!', '5' and 'I' give 0, 20 and 40.
    tagged.Raw().AddTag("dq", " !5I ");
    tagged.Raw().AddTag("iq", "~");
    tagged.Raw().AddTag("mq", std::string{"!\x1f!"});
    EXPECT_EQ(AsVector(tagged.FetchQualities(RecordTagId::dq)), (Qualities{0, 20, 40}));
    EXPECT_EQ(AsVector(tagged.FetchQualities(RecordTagId::iq)), (Qualities{93}));
    // '\x1f' lies below '!', yet it comes back as 93, the same value as the cap.
    EXPECT_EQ(AsVector(tagged.FetchQualities(RecordTagId::mq)), (Qualities{0, 93, 0}));
    // sq is absent. Unlike the record's own missing qualities, which give an empty result, an
    // absent quality tag throws.
    EXPECT_THROW(tagged.FetchQualities(RecordTagId::sq), std::runtime_error);
}

TEST(BamRecordFetch, TagDataIsNativeAndUnchanged)
{
    auto record = Reverse(MakeRecord("r", "ACGT", ""));
    record.Raw().AddTag("dt", "acGT");
    record.Raw().AddTag("pe", std::vector<uint8_t>{1, 2, 3});
    record.Raw().AddTag("sf", std::vector<uint32_t>{7, 8});
    record.Raw().AddTag("pa", std::vector<uint16_t>{15, 0, 65535});
    // dt comes back exactly as stored: lower case is kept and it is not reverse-complemented
    // despite the reverse flag.
    EXPECT_EQ(record.FetchBases(RecordTagId::dt), "acGT");
    EXPECT_EQ(record.FetchUInt8s(RecordTagId::pe), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(record.FetchUInt32s(RecordTagId::sf), (std::vector<uint32_t>{7, 8}));
    // Photon tags hold tenths as uint16: 15 becomes 1.5 and 65535 becomes 6553.5.
    EXPECT_EQ(record.FetchPhotons(RecordTagId::pa), (std::vector<float>{1.5f, 0.0f, 6553.5f}));

    // Absent tags.
    EXPECT_THROW(record.FetchBases(RecordTagId::st), std::runtime_error);
    // An absent text tag throws, but absent array tags of every kind give an empty result.
    EXPECT_TRUE(record.FetchUInt8s(RecordTagId::pg).empty());
    EXPECT_TRUE(record.FetchPhotons(RecordTagId::pm).empty());
    EXPECT_TRUE(record.FetchUInt32s(RecordTagId::ws).empty());
    EXPECT_TRUE(record.FetchFrames(RecordTagId::ip).empty());
    EXPECT_TRUE(record.FetchRawFrames(RecordTagId::pw).empty());

    // Wrong stored types: BamRecordGetters.TagOfAnotherTypeNamesTheTagAndTheRead.
    EXPECT_THROW(record.FetchBases(static_cast<RecordTagId>(48)), std::out_of_range);
}

TEST(BamRecordFetch, KineticsAreDecodedWithTheReadGroupCodecs)
{
    // Each case names the IPD and pulse-width codecs stored in the read group and gives the
    // expected decoded frames per tag.
    struct Case
    {
        std::string ipdCodec;
        std::string pulseWidthCodec;
        std::vector<uint16_t> ip;
        std::vector<uint16_t> pw;
        std::vector<uint16_t> pd;
    };
    // Codes 10, 40, 200: CodecV1 decodes them to 10, 40, 512; CodecV2/3/5 to 10, 48, 2528.
    const std::vector<Case> cases{
        {"CodecV1", "CodecV1", {10, 40, 512}, {10, 40, 512}, {10, 40, 512}},
        {"CodecV2/3/5", "CodecV1", {10, 48, 2528}, {10, 40, 512}, {10, 40, 512}},
        {"CodecV1", "CodecV2/3/5", {10, 40, 512}, {10, 48, 2528}, {10, 48, 2528}},
    };
    // The expected columns show that fi and ri decode with the IPD codec, and pd with the
    // pulse-width codec.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ipdCodec + " " + c.pulseWidthCodec);
        // Decoding looks up the read group by the record's "RG", so the record must carry the id
        // returned here.
        auto [header, id] = MakeHeader("CCS", c.ipdCodec, c.pulseWidthCodec);
        auto record = Reverse(MakeRecord("m/1/ccs", "ACG", "", header));
        record.Raw().AddTag("RG", id);
        const std::vector<uint8_t> codes{10, 40, 200};
        // The same uint8 codes go into all five kinetic tags, so each decoded column can be
        // compared against one input.
        for (const char* tag : {"ip", "pw", "pd", "fi", "ri"}) record.Raw().AddTag(tag, codes);
        // Raw frames are the stored codes, whichever codec the read group names.
        EXPECT_EQ(record.FetchRawFrames(RecordTagId::ip), (Data::Frames{10, 40, 200}));
        EXPECT_EQ(record.FetchRawFrames(RecordTagId::pw), (Data::Frames{10, 40, 200}));
        EXPECT_EQ(record.FetchFrames(RecordTagId::ip), c.ip);
        EXPECT_EQ(record.FetchFrames(RecordTagId::fi), c.ip);
        EXPECT_EQ(record.FetchFrames(RecordTagId::ri), c.ip);
        EXPECT_EQ(record.FetchFrames(RecordTagId::pw), c.pw);
        EXPECT_EQ(record.FetchFrames(RecordTagId::pd), c.pd);
    }

    // Lossless frames: a uint16 array comes back as stored, without a read-group lookup.
    auto [header, id] = MakeHeader("CCS", "Frames", "Frames");
    auto frames = MakeRecord("m/1/ccs", "AC", "", header);
    // A uint16 array is taken as already decoded. This record has no "RG" at all, yet both fetches
    // succeed.
    frames.Raw().AddTag("ip", std::vector<uint16_t>{1000, 2});
    EXPECT_EQ(frames.FetchFrames(RecordTagId::ip), (Data::Frames{1000, 2}));
    EXPECT_EQ(frames.FetchRawFrames(RecordTagId::ip), (Data::Frames{1000, 2}));
    // Codes need the read group: a record whose "RG" the header lacks fails.
    frames.Raw().AddTag("pw", std::vector<uint8_t>{1});
    frames.Raw().AddTag("RG", "missing");
    // uint8 codes need the read group's codec, and the header holds no group "missing", so
    // decoding fails.
    EXPECT_THROW(frames.FetchFrames(RecordTagId::pw), std::runtime_error);
}

TEST(BamRecordFetch, AlignmentOptionsApplyTheCigar)
{
    auto forward = MakeRecord("r", "ACGT", "+5?I");
    test::MakeMapped(forward, {Op('=', 2), Op('D', 1), Op('=', 2)});
    // Gapping over =2 D1 =2 puts '-' at the deletion, giving AC-GT, and the quality at the gap is
    // 0. Excluding soft clips alone leaves ACGT unchanged, because there are none.
    EXPECT_EQ(forward.FetchBases(RecordTagId::SEQ, true, false), "AC-GT");
    EXPECT_EQ(AsVector(forward.FetchQualities(RecordTagId::QUAL, true, false)), (Qualities{10, 20, 0, 30, 40}));
    EXPECT_EQ(forward.FetchBases(RecordTagId::SEQ, false, true), "ACGT");

    auto clipped = MakeRecord("r", "ACGT", "");
    test::MakeMapped(clipped, {Op('S', 1), Op('=', 1), Op('P', 1), Op('I', 1), Op('N', 5), Op('X', 1), Op('H', 3)});
    // Over S1 =1 P1 I1 N5 X1 H3, the soft clip drops A. With gapping, the P operation adds '*',
    // giving C*GT. The N and H operations add nothing in either mode.
    EXPECT_EQ(clipped.FetchBases(RecordTagId::SEQ, false, true), "CGT");
    EXPECT_EQ(clipped.FetchBases(RecordTagId::SEQ, true, true), "C*GT");
    EXPECT_EQ(clipped.FetchBases(RecordTagId::SEQ, true, false), "AC*GT");

    // Reverse strand: the own sequence and a native tag holding the same bases agree.
    auto reverse = Reverse(MakeRecord("r", "AACG", ""));
    test::MakeMapped(reverse, {Op('=', 2), Op('D', 1), Op('=', 2)}, true);
    reverse.Raw().AddTag("dt", "CGTT");
    reverse.Raw().AddTag("ip", std::vector<uint16_t>{1, 2, 3, 4});
    // All three results put the gap between the second and third native values. Frames 1,2,3,4
    // become 1,2,0,3,4, with 0 filling the deletion.
    EXPECT_EQ(reverse.FetchBases(RecordTagId::SEQ, true, false), "CG-TT");
    EXPECT_EQ(reverse.FetchBases(RecordTagId::dt, true, false), "CG-TT");
    EXPECT_EQ(reverse.FetchFrames(RecordTagId::ip, true, false), (Data::Frames{1, 2, 0, 3, 4}));

    // Unmapped records keep their data; a mapped record without CIGAR gives nothing.
    auto unmapped = MakeRecord("r", "ACGT", "");
    unmapped.Raw().AddTag("dt", "AcGT");
    // An unmapped record ignores the alignment options and returns its tag exactly as stored.
    EXPECT_EQ(unmapped.FetchBases(RecordTagId::dt, true, false), "AcGT");
    auto noCigar = MakeRecord("r", "ACGT", "");
    test::MakeMapped(noCigar, {});
    // A mapped record with an empty CIGAR gives an empty result, not the ungapped bases.
    EXPECT_EQ(noCigar.FetchBases(RecordTagId::SEQ, true, false), "");

    // Per-pulse data cannot be gapped or clipped.
    unmapped.Raw().AddTag("pc", "aCgT");
    const std::string allPulses =
        "[vkbam] BAM record ERROR: cannot return data at all pulses when gapping and/or soft-clipping are requested. "
        "Use PulseBehavior::BASECALLS_ONLY instead.";
    // "pc" holds one entry per pulse, not per base, so requesting gaps or clips for it throws. A
    // plain fetch returns it unchanged.
    ExpectError([&] { unmapped.FetchBases(RecordTagId::pc, true, false); }, allPulses);
    ExpectError([&] { unmapped.FetchBases(RecordTagId::pc, false, true); }, allPulses);
    EXPECT_EQ(unmapped.FetchBases(RecordTagId::pc), "aCgT");
}

TEST(BamRecordFetch, PulseToBaseMapMarksUpperCaseCalls)
{
    auto record = MakeRecord("r", "CT", "");
    // Building the map requires a "pc" tag.
    ExpectError([&] { record.BuildPulseToBaseMap(); },
                "[vkbam] BAM record ERROR: cannot calculate pulse2base mapping without 'pc' tag.");
    record.Raw().AddTag("pc", "aCgTtA");
    // Upper-case letters mark base calls. In "aCgTtA", positions 1, 3 and 5 are set, and the map
    // has one entry per pulse.
    const auto& map = record.PulseToBaseMap();
    ASSERT_EQ(map.size(), 6u);
    const std::vector<bool> expected{false, true, false, true, false, true};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(map.test(i), expected[i]) << i;

    // Built once per record object; a refilled record builds it again.
    record.Raw().EditTag("pc", "A");
    // EditTag alone leaves the cached map in place. Callers must call ResetDerivedData after
    // editing "pc", or they will read the old size of 6.
    EXPECT_EQ(record.PulseToBaseMap().size(), 6u);
    record.ResetDerivedData();
    EXPECT_EQ(record.PulseToBaseMap().size(), 1u);
}

}  // namespace
}  // namespace Veskor::BAM
