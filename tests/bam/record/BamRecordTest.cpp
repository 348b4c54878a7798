/*
 * Tests BamRecord's derived properties: read type, query range, hole number, movie name, name
 * rebuilding, typed getters and their error texts, aligned positions, photon encoding, and copy
 * and move behaviour. Most values come from tags first: "RG" names a header read group, and "zm",
 * "qs", "qe" hold the hole number and range. When a tag is absent, the value is parsed from the
 * slash-separated record name. Aligned positions and the pulse-to-base map are cached on the
 * record and survive edits until an explicit reset.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/numeric/conversion/converter_policies.hpp>

#include "bam/record/BamRecord.h"
#include "bam/record/Photons.h"
#include "tests/bam/record/RecordTestSupport.h"

namespace Veskor::BAM {
namespace {

using test::ExpectError;
using test::MakeHeader;
using test::MakeRecord;
using test::Op;

// Builds a four-base record whose header holds one read group of the given type, and tags the
// record with that group's id so Type() can find it.
BamRecord RecordOfType(const std::string& readType, const std::string& name)
{
    auto [header, id] = MakeHeader(readType);
    auto record = MakeRecord(name, "ACGT", "", header);
    record.Raw().AddTag("RG", id);
    return record;
}

TEST(BamRecordType, FromReadGroupOrElseFromTheName)
{
    struct Case
    {
        std::string readType;  // empty: no "RG" tag
        std::string name;
        RecordType expected;
    };
    // Without "RG", the name decides. A "ccs" field means CCS unless a range follows it, which
    // makes it SEGMENT. A "transcript" prefix means TRANSCRIPT, and a bare range stays UNKNOWN.
    // With "RG", the group's type wins even over a CCS-looking name, and the match is
    // case-sensitive, so "ccs" gives UNKNOWN.
    const std::vector<Case> cases{
        {"", "m/7/ccs/fwd", RecordType::CCS},
        {"", "m/7/ccs", RecordType::CCS},
        {"", "m/7/ccs/rev", RecordType::CCS},
        {"", "m/7/ccs/fwd/0_10", RecordType::SEGMENT},
        {"", "m/7/0_10", RecordType::UNKNOWN},
        {"", "transcript/7", RecordType::TRANSCRIPT},
        {"ZMW", "x", RecordType::ZMW},
        {"HQREGION", "x", RecordType::HQREGION},
        {"SUBREAD", "m/7/ccs", RecordType::SUBREAD},
        {"CCS", "x", RecordType::CCS},
        {"SCRAP", "x", RecordType::SCRAP},
        {"UNKNOWN", "x", RecordType::UNKNOWN},
        {"TRANSCRIPT", "x", RecordType::TRANSCRIPT},
        {"SEGMENT", "x", RecordType::SEGMENT},
        {"ccs", "x", RecordType::UNKNOWN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readType + " " + c.name);
        const auto record = c.readType.empty() ? MakeRecord(c.name) : RecordOfType(c.readType, c.name);
        EXPECT_EQ(record.Type(), c.expected);
    }

    // An id the header does not hold, or a non-text "RG", falls back to the name.
    auto unknownId = MakeRecord("m/7/ccs");
    unknownId.Raw().AddTag("RG", "nope");
    EXPECT_EQ(unknownId.Type(), RecordType::CCS);
    auto numericId = MakeRecord("transcript/1");
    numericId.Raw().AddTag("RG", int32_t{3});
    EXPECT_EQ(numericId.Type(), RecordType::TRANSCRIPT);
    // ReadGroup() itself does not fall back. A non-text "RG" throws, naming the SAM type code 'i'
    // and the read name.
    ExpectError([&] { numericId.ReadGroup(); },
                "[vkbam] BAM record ERROR: tag RG is not text (stored as 'i'):\n  read: transcript/1");
}

TEST(BamRecordPositions, QueryRangeFromTagsOrName)
{
    // For this type, the range is parsed from the last "start_end" name field: 10 and 20.
    const auto subread = RecordOfType("SUBREAD", "m/7/10_20");
    EXPECT_EQ(subread.QueryStart(), 10);
    EXPECT_EQ(subread.QueryEnd(), 20);
    // A missing range, a non-numeric start or a three-part range gives 0 rather than an error.
    EXPECT_EQ(RecordOfType("SUBREAD", "m/7").QueryStart(), 0);
    EXPECT_EQ(RecordOfType("SUBREAD", "m/7/x_20").QueryStart(), 0);
    EXPECT_EQ(RecordOfType("SUBREAD", "m/7/1_2_3").QueryEnd(), 0);

    // Range tags win over the name, and any integer width is accepted.
    auto tagged = RecordOfType("CCS", "m/7/ccs");
    tagged.Raw().AddTag("qs", uint16_t{5});
    tagged.Raw().AddTag("qe", int8_t{9});
    EXPECT_EQ(tagged.QueryStart(), 5);
    EXPECT_EQ(tagged.QueryEnd(), 9);

    // Every stored kind gives what converting its tag value gives, an error included.
    for (const AuxTagValue& stored :
         {AuxTagValue{int8_t{-3}}, AuxTagValue{uint8_t{250}}, AuxTagValue{int16_t{-300}}, AuxTagValue{uint16_t{65000}},
          AuxTagValue{int32_t{-70000}}, AuxTagValue{uint32_t{70000}}, AuxTagValue{uint32_t{3000000000u}},
          AuxTagValue{1.5f}, AuxTagValue{"12"}}) {
        // QueryStart must behave exactly as ToInt32 does on the same value. uint32 3000000000
        // overflows int32, and 1.5f and "12" are type errors, so all three must throw.
        auto record = RecordOfType("CCS", "m/7/ccs");
        record.Raw().AddTag("qs", stored);
        std::optional<int32_t> converted;
        // A failing conversion leaves `converted` empty, which selects the EXPECT_ANY_THROW
        // branch.
        try {
            converted = stored.ToInt32();
        } catch (const std::exception&) {
        }
        if (converted) {
            // Streaming Index() tags a failure with the alternative index.
            EXPECT_EQ(record.QueryStart(), *converted) << stored.Index();
        } else {
            EXPECT_ANY_THROW(record.QueryStart()) << stored.Index();
        }
    }

    // CCS and transcript records have no query range and throw, even when the name carries one
    // such as 0_10.
    const auto ccs = RecordOfType("CCS", "m/7/ccs/0_10");
    ExpectError([&] { ccs.QueryStart(); }, "[vkbam] BAM record ERROR: no query start is available for CCS read type");
    ExpectError([&] { ccs.QueryEnd(); }, "[vkbam] BAM record ERROR: no query end is available for CCS read type");
    const auto transcript = MakeRecord("transcript/7");
    ExpectError([&] { transcript.QueryStart(); },
                "[vkbam] BAM record ERROR: no query start is available for transcript read type");
    ExpectError([&] { transcript.QueryEnd(); },
                "[vkbam] BAM record ERROR: no query end is available for transcript read type");

    // Fewer than three fields, or a last field without '_', gives the library's malformed-name
    // error. A non-numeric or over-large part surfaces the standard invalid_argument or
    // out_of_range instead. Extra fields before the range are skipped, so 3_8 is still found.
    ExpectError([] { BamRecord::PositionsFromName("m/7"); }, "[vkbam] BAM record ERROR: malformed record name: m/7");
    ExpectError([] { BamRecord::PositionsFromName("m/7/5"); },
                "[vkbam] BAM record ERROR: malformed record name: m/7/5");
    EXPECT_THROW(BamRecord::PositionsFromName("m/7/a_5"), std::invalid_argument);
    EXPECT_THROW(BamRecord::PositionsFromName("m/7/1_99999999999"), std::out_of_range);
    EXPECT_EQ(BamRecord::PositionsFromName("m/7/ccs/fwd/3_8"), (std::pair<int32_t, int32_t>{3, 8}));
}

TEST(BamRecordNames, HoleNumberAndMovieName)
{
    auto tagged = MakeRecord("m/1/0_5");
    tagged.Raw().AddTag("zm", uint32_t{42});
    // The "zm" tag wins over the hole field in the name.
    EXPECT_EQ(tagged.HoleNumber(), 42);
    // Name parsing allows a leading space and trailing non-digits: " 17x" gives 17. "abc" and
    // values beyond the integer range fail, quoting the field.
    EXPECT_EQ(MakeRecord("m/ 17x/0_5").HoleNumber(), 17);
    ExpectError([] { MakeRecord("m/abc/0_5").HoleNumber(); }, "[vkbam] BAM record ERROR: invalid hole number: 'abc'");
    ExpectError([] { MakeRecord("m/99999999999/0_5").HoleNumber(); },
                "[vkbam] BAM record ERROR: invalid hole number: '99999999999'");
    ExpectError([] { MakeRecord("m").HoleNumber(); }, "[vkbam] BAM record ERROR: malformed record name: m");

    // Without "RG" the movie is the first name field. With a read group, the movie comes from the
    // group: MakeHeader's group yields "m" whatever the name says.
    EXPECT_EQ(MakeRecord("movieA/1/0_5").MovieName(), "movieA");
    EXPECT_EQ(RecordOfType("CCS", "other/1").MovieName(), "m");
    ExpectError([] { MakeRecord("").MovieName(); }, "[vkbam] BAM record ERROR: has malformed name: ''");
    auto missingGroup = MakeRecord("a/1");
    missingGroup.Raw().AddTag("RG", "nope");
    // An "RG" that names no header group makes MovieName throw, whereas Type() falls back to the
    // name.
    EXPECT_THROW(missingGroup.MovieName(), std::runtime_error);
}

TEST(BamRecordNames, RebuildNameFollowsTheReadType)
{
    struct Case
    {
        std::string readType;
        std::string oldName;
        bool holeNumber;
        bool queryStart;
        bool queryEnd;
        std::string expected;
    };
    // Each read type has its own layout: movie/hole/start_end; CCS keeps its ccs and strand
    // fields; SEGMENT adds a range after them; and "transcript/hole". A missing tag becomes '?'
    // unless the old name supplies that value: SEGMENT with qe absent keeps 0_50. UNKNOWN drops
    // the strand, and a second strand field is dropped.
    const std::vector<Case> cases{
        {"SUBREAD", "x", true, true, true, "m/5/0_100"},
        {"ZMW", "x", true, true, true, "m/5/0_100"},
        {"HQREGION", "x", true, false, true, "m/5/?_100"},
        {"UNKNOWN", "m/5/ccs/fwd", true, true, true, "m/5/0_100"},
        {"SCRAP", "x", false, false, false, "m/?/?_?"},
        {"CCS", "m/5/ccs", true, true, true, "m/5/ccs"},
        {"CCS", "m/5/ccs/fwd", true, false, false, "m/5/ccs/fwd"},
        {"CCS", "m/5/ccs/rev", false, false, false, "m/?/ccs/rev"},
        {"SEGMENT", "m/5/ccs/rev/0_50", true, true, true, "m/5/ccs/rev/0_100"},
        {"SEGMENT", "m/5/ccs/rev/0_50", true, true, false, "m/5/ccs/rev/0_50"},
        // A range held only in the name goes over into the new one, both ways.
        {"SEGMENT", "m/5/1792_2741", true, false, false, "m/5/ccs/1792_2741"},
        {"SUBREAD", "m/5/ccs/1792_2741", true, false, false, "m/5/1792_2741"},
        {"SUBREAD", "m/5/ccs/?_?", true, false, false, "m/5/?_?"},
        {"SEGMENT", "m/5/ccs/fwd", true, false, false, "m/5/ccs/fwd/?_?"},
        {"SEGMENT", "m/5/ccs/fwd/rev", true, true, true, "m/5/ccs/fwd/0_100"},
        {"SEGMENT", "m/5/ccs/0_50", true, true, true, "m/5/ccs/0_100"},
        {"TRANSCRIPT", "x", true, true, true, "transcript/5"},
        {"TRANSCRIPT", "x", false, true, true, "transcript/?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readType + " " + c.oldName);
        auto record = RecordOfType(c.readType, c.oldName);
        // Tags are added only as the flags say, so absent values exercise the '?' placeholders and
        // the fallbacks to the old name.
        if (c.holeNumber) record.Raw().AddTag("zm", int32_t{5});
        if (c.queryStart) record.Raw().AddTag("qs", int32_t{0});
        if (c.queryEnd) record.Raw().AddTag("qe", int32_t{100});
        record.RebuildName();
        EXPECT_EQ(record.Raw().Name(), c.expected);
    }

    // Without "RG" the movie comes from the old name.
    auto unnamed = MakeRecord("movie/5/ccs/fwd/0_10");
    unnamed.Raw().AddTag("zm", int32_t{5});
    unnamed.Raw().AddTag("qs", int32_t{2});
    unnamed.Raw().AddTag("qe", int32_t{9});
    // With no "RG", the type comes from the name, so this is a SEGMENT. qs and qe of 2 and 9
    // replace the old 0_10.
    unnamed.RebuildName();
    EXPECT_EQ(unnamed.Raw().Name(), "movie/5/ccs/fwd/2_9");

    // A failing getter leaves the old name.
    auto broken = MakeRecord("old");
    broken.Raw().AddTag("zm", 1.5f);
    // A float "zm" makes the hole-number getter throw. The check that follows requires the name to
    // stay unchanged afterwards.
    EXPECT_THROW(broken.RebuildName(), std::runtime_error);
    EXPECT_EQ(broken.Raw().Name(), "old");
}

TEST(BamRecordNames, SetReadGroupIdRenames)
{
    // The header holds a SEGMENT group, plus a CCS group added with movie "m" under id "ccs-id".
    auto [header, id] = MakeHeader("SEGMENT");
    ReadGroupRecord ccs;
    ccs.SetMovieName("m");
    ccs.SetReadType("CCS");
    ccs.SetId("ccs-id");
    header.AddReadGroup(ccs);
    auto record = MakeRecord("m/5/ccs/fwd", "ACGT", "", header);
    record.Raw().AddTag("RG", "ccs-id");
    record.Raw().AddTag("zm", int32_t{5});
    record.Raw().AddTag("qs", int32_t{1});
    record.Raw().AddTag("qe", int32_t{3});
    // Switching groups rewrites "RG" and renames the record by the new type. SEGMENT appends 1_3
    // from the tags, and switching back to CCS drops the range but keeps the fwd field.
    record.SetReadGroupId(id);
    EXPECT_EQ(record.Raw().TagValue("RG"), AuxTagValue{id});
    EXPECT_EQ(record.Raw().Name(), "m/5/ccs/fwd/1_3");
    record.SetReadGroupId("ccs-id");
    EXPECT_EQ(record.Raw().Name(), "m/5/ccs/fwd");
}

TEST(BamRecordGetters, ReadAccuracyIsClamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // rq is clamped to [0, 1], with one exception: -1.0 is kept as stored, while -0.5 rises to 0.
    const std::vector<std::pair<float, float>> cases{{1.2f, 1.0f}, {-0.5f, 0.0f}, {-1.0f, -1.0f}, {0.5f, 0.5f}};
    for (const auto& [stored, expected] : cases) {
        auto record = MakeRecord("r");
        record.Raw().AddTag("rq", stored);
        EXPECT_EQ(record.ReadAccuracy(), expected) << stored;
    }
    auto notANumber = MakeRecord("r");
    notANumber.Raw().AddTag("rq", nan);
    // NaN is not clamped and comes back as NaN.
    EXPECT_TRUE(std::isnan(notANumber.ReadAccuracy()));
}

// A getter that meets a tag of another type than it reads names the tag, the read and what it
// found, instead of a bare wrong-alternative error.
TEST(BamRecordGetters, TagOfAnotherTypeNamesTheTagAndTheRead)
{
    struct Case
    {
        const char* tag;
        AuxTagValue stored;  // empty: the tag is absent
        std::function<void(const BamRecord&)> get;
        std::string message;
    };
    const std::string prefix = "[vkbam] BAM record ERROR: tag ";
    // Each message gives the stored SAM type code ('i', 'f', 'Z', 'B:C', 'B:S' and so on) and the
    // read name. A missing tag instead says what type was expected.
    const std::vector<Case> cases{
        {"RG", int32_t{3}, [](const BamRecord& r) { r.ReadGroup(); },
         "RG is not text (stored as 'i'):\n  read: m/5/ccs"},
        {"RG", std::vector<uint8_t>{1}, [](const BamRecord& r) { r.ReadGroupRef(); },
         "RG is not text (stored as 'B:C'):\n  read: m/5/ccs"},
        {"rq", int32_t{1}, [](const BamRecord& r) { r.ReadAccuracy(); },
         "rq is not a float (stored as 'i'):\n  read: m/5/ccs"},
        {"rq", AuxTagValue{}, [](const BamRecord& r) { r.ReadAccuracy(); },
         "rq is missing (expected a float):\n  read: m/5/ccs"},
        {"zm", int32_t{5}, [](const BamRecord& r) { r.Raw().TagText("zm"); },
         "zm is not text (stored as 'i'):\n  read: m/5/ccs"},
        {"st", std::vector<uint16_t>{1, 2}, [](const BamRecord& r) { r.FetchBases(RecordTagId::st); },
         "st is not text (stored as 'B:S'):\n  read: m/5/ccs"},
        {"st", AuxTagValue{}, [](const BamRecord& r) { r.FetchBases(RecordTagId::st); },
         "st is missing (expected text):\n  read: m/5/ccs"},
        {"sq", 1.5f, [](const BamRecord& r) { r.FetchQualities(RecordTagId::sq); },
         "sq is not text (stored as 'f'):\n  read: m/5/ccs"},
        {"ip", std::vector<int16_t>{1}, [](const BamRecord& r) { r.FetchFrames(RecordTagId::ip); },
         "ip is not a uint8_t or uint16_t array (stored as 'B:s'):\n  read: m/5/ccs"},
        {"pw", "AC", [](const BamRecord& r) { r.FetchRawFrames(RecordTagId::pw); },
         "pw is not a uint8_t or uint16_t array (stored as 'Z'):\n  read: m/5/ccs"},
        {"pe", std::vector<uint16_t>{1}, [](const BamRecord& r) { r.FetchUInt8s(RecordTagId::pe); },
         "pe is not a uint8_t array (stored as 'B:S'):\n  read: m/5/ccs"},
        {"sf", std::vector<int32_t>{1}, [](const BamRecord& r) { r.FetchUInt32s(RecordTagId::sf); },
         "sf is not a uint32_t array (stored as 'B:i'):\n  read: m/5/ccs"},
        {"ps", std::vector<uint8_t>{1}, [](const BamRecord& r) { r.FetchPhotons(RecordTagId::ps); },
         "ps is not a uint16_t array (stored as 'B:C'):\n  read: m/5/ccs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto record = MakeRecord("m/5/ccs", "ACGT", "");
        // An empty `stored` means the tag is never added, which tests the missing-tag messages.
        if (!c.stored.IsEmpty()) record.Raw().AddTag(c.tag, c.stored);
        ExpectError([&] { c.get(record); }, prefix + c.message);
    }
}

TEST(BamRecordGetters, BarcodesAndContextTags)
{
    auto record = MakeRecord("r");
    // Absent tags are handled differently by each getter. Barcodes throws its own message,
    // BarcodeQuality gives 0, LocalContextFlags surfaces the empty value's uint8 conversion error,
    // and ScrapZmwType throws runtime_error.
    ExpectError([&] { record.Barcodes(); }, "[vkbam] BAM record ERROR: barcode tag (bc) was requested but is missing");
    EXPECT_EQ(record.BarcodeQuality(), 0);
    ExpectError([&] { record.LocalContextFlags(); },
                "[vkbam] tag ERROR: cannot convert type boost::blank to unsigned char");
    EXPECT_THROW(record.ScrapZmwType(), std::runtime_error);

    record.Raw().AddTag("bc", std::vector<uint16_t>{3, 32767});
    record.Raw().AddTag("bq", int32_t{40});
    record.Raw().AddTag("cx", uint8_t{12});
    record.Raw().AddTag("sz", AuxTagValue{uint8_t{'C'}});
    // The two uint16 barcodes come back as int16; 32767 is the int16 maximum.
    EXPECT_EQ(record.Barcodes(), (std::pair<int16_t, int16_t>{3, 32767}));
    EXPECT_EQ(record.BarcodeQuality(), 40);
    EXPECT_EQ(record.LocalContextFlags(), 12);
    EXPECT_EQ(record.ScrapZmwType(), 'C');

    const std::string malformed =
        "[vkbam] BAM record ERROR: barcode tag (bc) is malformed: should be a uint16_t array of size==2.";
    // A wrong length, signed elements or a scalar all give the same malformed message.
    for (const auto& bad : {AuxTagValue{std::vector<uint16_t>{1, 2, 3}}, AuxTagValue{std::vector<int16_t>{1, 2}},
                            AuxTagValue{int32_t{1}}}) {
        record.Raw().EditTag("bc", bad);
        ExpectError([&] { record.Barcodes(); }, malformed);
    }
    record.Raw().EditTag("bc", std::vector<uint16_t>{3, 40000});
    // 40000 exceeds int16's maximum of 32767, and Boost's positive overflow passes through
    // unchanged.
    ExpectError<boost::numeric::positive_overflow>([&] { record.Barcodes(); },
                                                   "bad numeric conversion: positive overflow");

    // 'M', 'N' and 'S' come back as stored, like 'C' above. Any other letter, such as 'X', gives
    // 0.
    for (const char letter : {'M', 'N', 'S'}) {
        record.Raw().EditTag("sz", AuxTagValue{uint8_t(letter)});
        EXPECT_EQ(record.ScrapZmwType(), letter);
    }
    record.Raw().EditTag("sz", AuxTagValue{uint8_t{'X'}});
    EXPECT_EQ(record.ScrapZmwType(), 0);
}

TEST(BamRecordPositions, AlignedPositionsFollowSoftClipsAndStrand)
{
    struct Case
    {
        const char* label;
        std::vector<Data::CigarOperation> cigar;
        bool reverse;
        std::pair<int32_t, int32_t> expected;
    };
    // The subread spans 100_200 with 100 bases. Forward, start is 100 plus the leading clip of 2,
    // which is 102, and end is 200 minus the trailing 3, which is 197. Reverse swaps the clips,
    // giving 103 and 198. Hard clips outside soft clips are ignored. A hard clip between a soft
    // clip and a match, or inside the soft clips, gives -1, -1. An empty CIGAR gives the bare
    // query range.
    const std::vector<Case> cases{
        {"forward soft clips", {Op('S', 2), Op('=', 95), Op('S', 3)}, false, {102, 197}},
        {"reverse soft clips", {Op('S', 2), Op('=', 95), Op('S', 3)}, true, {103, 198}},
        {"hard clip around soft clip", {Op('H', 5), Op('S', 2), Op('=', 98), Op('H', 1)}, false, {102, 200}},
        {"hard clip after partial soft clip", {Op('S', 2), Op('H', 3), Op('=', 98)}, false, {-1, -1}},
        {"trailing hard clip inside soft clips", {Op('=', 95), Op('S', 2), Op('H', 1), Op('S', 3)}, false, {-1, -1}},
        {"all soft clip", {Op('S', 100)}, false, {200, 200}},
        {"no operations", {}, false, {100, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto record = RecordOfType("SUBREAD", "m/1/100_200");
        // The 100 bases match the 100_200 range in the name.
        record.Raw().SetSequenceAndQualities(std::string(100, 'A'), "");
        test::MakeMapped(record, c.cigar, c.reverse);
        // CalculateAlignedPositions returns the pair directly. ComputeAlignedPositions stores it
        // for AlignedStart and AlignedEnd.
        EXPECT_EQ(record.CalculateAlignedPositions(), c.expected);
        record.ComputeAlignedPositions();
        EXPECT_EQ(record.AlignedStart(), c.expected.first);
        EXPECT_EQ(record.AlignedEnd(), c.expected.second);
    }

    auto unmapped = RecordOfType("SUBREAD", "m/1/100_200");
    // An unmapped record reports -1 for both positions.
    EXPECT_EQ(unmapped.AlignedStart(), -1);
    EXPECT_EQ(unmapped.AlignedEnd(), -1);

    // CCS records span their whole sequence; cached values stay until reset.
    auto ccs = RecordOfType("CCS", "m/1/ccs");
    test::MakeMapped(ccs, {Op('S', 1), Op('=', 3)});
    // A CCS range is 0 to the sequence length, 4. S1 =3 gives 1 and 4, computed on first access
    // without any explicit compute call.
    EXPECT_EQ(ccs.AlignedStart(), 1);
    EXPECT_EQ(ccs.AlignedEnd(), 4);
    ccs.Raw().SetCigarData(std::vector<Data::CigarOperation>{Op('=', 2), Op('S', 2)});
    EXPECT_EQ(ccs.AlignedStart(), 1);
    ccs.ResetCachedPositions();
    // After the reset, the new CIGAR =2 S2 gives 0 and 4 - 2 = 2.
    EXPECT_EQ(ccs.AlignedStart(), 0);
    EXPECT_EQ(ccs.AlignedEnd(), 2);
}

TEST(Photons, EncodingTruncatesTenfoldValues)
{
    const std::vector<float> photons{12.34f, 0.05f, 1.5f, 6553.5f, 0.0f};
    // Encoding multiplies by ten and truncates: 12.34 gives 123, 0.05 gives 0.5 and then 0, and
    // 6553.5 gives 65535.
    EXPECT_EQ(EncodePhotons(photons), (std::vector<uint16_t>{123, 0, 15, 65535, 0}));
    EXPECT_EQ(DecodePhotons(std::vector<uint16_t>{15, 0}), (std::vector<float>{1.5f, 0.0f}));
}

TEST(BamRecordLifecycle, CopiesShareTheHeaderAndOwnTheirData)
{
    auto [header, id] = MakeHeader("CCS");
    auto original = MakeRecord("m/1/ccs", "ACGT", "", header);
    original.Raw().AddTag("RG", id);
    original.Raw().AddTag("pc", "aCgT");
    original.BuildPulseToBaseMap();

    // The copy keeps the header, so Type() still finds the CCS group, but the name is its own.
    BamRecord copy{original};
    copy.Raw().SetName("changed");
    EXPECT_EQ(original.Raw().Name(), "m/1/ccs");
    EXPECT_EQ(copy.Type(), RecordType::CCS);
    copy.Raw().EditTag("pc", "ACGT");
    // The copy builds its own map from its own "pc".
    EXPECT_EQ(copy.PulseToBaseMap().count(), 4u);
    EXPECT_EQ(original.PulseToBaseMap().count(), 2u);

    BamRecord assigned;
    // Assigning into a default-built record brings the header along, so the read-group lookup
    // works.
    assigned = original;
    EXPECT_EQ(assigned.Raw().Name(), "m/1/ccs");
    EXPECT_EQ(assigned.ReadGroup().Id(), id);
}

TEST(BamRecordLifecycle, MovedFromRecordIsEmptyAndCanBeFilledAgain)
{
    auto [header, id] = MakeHeader("CCS");
    auto source = MakeRecord("m/1/ccs", "ACGT", "", header);
    source.Raw().AddTag("pc", "aCgT");
    source.BuildPulseToBaseMap();

    // The moved-to record takes the data and the built map. The source keeps the header but has an
    // empty name and sequence, so its type falls back to UNKNOWN.
    BamRecord target{std::move(source)};
    EXPECT_EQ(target.Raw().Name(), "m/1/ccs");
    EXPECT_EQ(target.PulseToBaseMap().count(), 2u);
    EXPECT_EQ(source.Raw().Name(), "");
    EXPECT_EQ(source.Raw().SequenceLength(), 0);
    EXPECT_TRUE(source.Header().HasReadGroup(id));
    EXPECT_EQ(source.Type(), RecordType::UNKNOWN);

    // A reader fills the moved-from record again: nothing derived from the old contents survives.
    bam1_t* raw = source.Raw().HtslibRecord();
    // Refilling goes in a fixed order: copy the htslib bytes first, then rebuild the tag index so
    // tag lookups see the new data, then reset the derived data so nothing cached from before
    // survives.
    ASSERT_NE(bam_copy1(raw, target.Raw().HtslibRecord()), nullptr);
    source.Raw().RebuildTagIndex();
    source.ResetDerivedData();
    EXPECT_EQ(source.FetchBases(), "ACGT");

    BamRecord reused{header};
    reused = std::move(target);
    // Move assignment carries the built map. After EditTag, ResetDerivedData is again needed
    // before the new count of 4 appears.
    EXPECT_EQ(reused.PulseToBaseMap().count(), 2u);
    reused.Raw().EditTag("pc", "ACGT");
    reused.ResetDerivedData();
    EXPECT_EQ(reused.PulseToBaseMap().count(), 4u);

    // A record made from a raw record.
    BamRecord fromRaw{RawBamRecord{*reused.Raw().HtslibRecord()}, header};
    EXPECT_EQ(fromRaw.Raw().Name(), "m/1/ccs");
    EXPECT_TRUE(fromRaw.Raw().HasTag("pc"));
}

}  // namespace
}  // namespace Veskor::BAM
