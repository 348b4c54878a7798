/*
 * Checks the read group record. The tests cover decoding and encoding its DS description of
 * semicolon-separated KEY=VALUE pieces, reading and writing a whole @RG line, the barcode suffix
 * read from its id, and the mapping between read type words and record types. Decoded starts each
 * case from a default record and decodes one description into it. Encoding writes fields in a
 * fixed order, so a description already in that order reads back unchanged. A field value that has
 * no word makes encoding throw.
 */
#include "bam/header/ReadGroupRecord.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace Veskor::BAM {
namespace {

using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::Throws;
using ::testing::ThrowsMessage;

ReadGroupRecord Decoded(const std::string& description)
{
    ReadGroupRecord record;
    record.DecodeDescription(description);
    return record;
}

TEST(ReadGroupRecordTest, DefaultRecord)
{
    const ReadGroupRecord record;
    EXPECT_EQ(record.ReadType(), "UNKNOWN");
    EXPECT_EQ(record.PlatformModel(), PlatformModelType::VANTAGE);
    EXPECT_EQ(record.IpdCodec(), FrameCodec::V1);
    EXPECT_EQ(record.IpdEncoder().Name(), "CodecV1");
    EXPECT_FALSE(record.SourceReadType());
    EXPECT_FALSE(record.Strand());
    EXPECT_FALSE(record.Barcodes());
    // Fields left at their defaults are not written, so a fresh record's description holds only
    // READTYPE.
    EXPECT_EQ(record.EncodeDescription(), "READTYPE=UNKNOWN");
}

TEST(ReadGroupRecordTest, DescriptionsRoundTrip)
{
    // Each string lists its fields in the order encoding writes them: READTYPE, SOURCE, base
    // features, kits, basecaller version, frame rate, CONTROL, the barcode fields and STRAND last.
    // A string in any other order would not round-trip.
    const std::string descriptions[] = {
        "READTYPE=SEGMENT;SOURCE=CCS;Ipd:CodecV1=ip;PulseWidth:CodecV1=pw;BINDINGKIT=B1;STRAND=FORWARD",
        "READTYPE=SEGMENT;SOURCE=CCS",
        "READTYPE=CCS;Ipd:CodecV2/3/5=ip;PulseWidth:Frames=pw",
        "READTYPE=SUBREAD;DeletionQV=dq;DeletionTag=dt;InsertionQV=iq;MergeQV=mq;SubstitutionQV=sq;"
        "Ipd:CodecV1=ip;PulseWidth:CodecV1=pw;BINDINGKIT=BK-0003;SEQUENCINGKIT=SK-0003;"
        "BASECALLERVERSION=5.0.0;FRAMERATEHZ=100.000000;CONTROL=TRUE",
        "READTYPE=CCS;BarcodeFile=bc.fasta;BarcodeHash=abc;BarcodeCount=96;BarcodeMode=Symmetric;"
        "BarcodeQuality=Score;STRAND=REVERSE",
        "READTYPE=ZMW;LabelQV=lq;AltLabel=pt;PulseCall=pc;StartFrame=sf;PulseExclusion=pe",
    };
    for (const auto& description : descriptions) {
        SCOPED_TRACE(description);
        EXPECT_EQ(Decoded(description).EncodeDescription(), description);
    }
}

TEST(ReadGroupRecordTest, DecodingReadsEveryField)
{
    // A feature key holds a feature name and, after the colon, a codec word. CodecV2/3/5 selects
    // V2 and keeps that full name; Frames selects RAW.
    const auto record = Decoded(
        "READTYPE=SEGMENT;SOURCE=SUBREAD;Ipd:CodecV2/3/5=ip;PulseWidth:Frames=pw;BINDINGKIT=B;"
        "SEQUENCINGKIT=S;BASECALLERVERSION=5.0;FRAMERATEHZ=100;CONTROL=TRUE;BarcodeFile=x.fasta;"
        "BarcodeHash=h;BarcodeCount=12;BarcodeMode=Tailed;BarcodeQuality=Probability;STRAND=REVERSE");
    EXPECT_EQ(record.ReadType(), "SEGMENT");
    EXPECT_EQ(record.SourceReadType(), "SUBREAD");
    EXPECT_EQ(record.IpdCodec(), FrameCodec::V2);
    EXPECT_EQ(record.IpdEncoder().Name(), "CodecV2/3/5");
    EXPECT_EQ(record.PulseWidthCodec(), FrameCodec::RAW);
    EXPECT_EQ(record.Features().at(BaseFeature::IPD), "ip");
    EXPECT_EQ(record.Features().at(BaseFeature::PULSE_WIDTH), "pw");
    // Features hold only the pieces present, so a feature that is never named has no entry.
    EXPECT_FALSE(record.Features().contains(BaseFeature::DELETION_QV));
    EXPECT_EQ(record.BindingKit(), "B");
    EXPECT_EQ(record.SequencingKit(), "S");
    EXPECT_EQ(record.BasecallerVersion(), "5.0");
    EXPECT_EQ(record.FrameRateHz(), "100");
    EXPECT_TRUE(record.Control());
    EXPECT_TRUE(record.HasBarcodeData());
    EXPECT_EQ(record.BarcodeFile(), "x.fasta");
    EXPECT_EQ(record.BarcodeHash(), "h");
    EXPECT_EQ(record.BarcodeCount(), 12u);
    EXPECT_EQ(record.BarcodeMode(), BarcodeModeType::TAILED);
    EXPECT_EQ(record.BarcodeQuality(), BarcodeQualityType::PROBABILITY);
    EXPECT_EQ(record.Strand(), Strand::REVERSE);
}

TEST(ReadGroupRecordTest, DecodingLenientCases)
{
    struct Case
    {
        std::string description;
        std::string encoded;
    };
    // Decoding skips what it cannot place instead of failing. STRAND is matched without regard to
    // case, and only the first '=' splits a piece, so a value keeps any later one. Once any
    // barcode field is read, encoding writes all five, filling the missing ones with an empty
    // hash, a count of 0 and quality None.
    const Case cases[] = {
        {"READTYPE=CCS;;junk", "READTYPE=CCS"},         // empty and "="-less pieces skipped
        {"READTYPE=CCS;CONTROL=true", "READTYPE=CCS"},  // only TRUE sets the control flag
        {"READTYPE=CCS;STRAND=reverse", "READTYPE=CCS;STRAND=REVERSE"},
        {"READTYPE=CCS;Ipd:=ip", "READTYPE=CCS"},               // no codec word: ignored
        {"READTYPE=CCS;DeletionQV=", "READTYPE=CCS"},           // empty tag name not written
        {"READTYPE=CCS;READTYPE=SUBREAD", "READTYPE=SUBREAD"},  // later piece wins
        {"READTYPE=CCS;BarcodeOther=1;Unknown=2", "READTYPE=CCS"},
        {"READTYPE=CCS;BINDINGKIT=a=b", "READTYPE=CCS;BINDINGKIT=a=b"},
        {"READTYPE=CCS;BarcodeFile=x.fasta;BarcodeMode=Tailed",
         "READTYPE=CCS;BarcodeFile=x.fasta;BarcodeHash=;BarcodeCount=0;BarcodeMode=Tailed;"
         "BarcodeQuality=None"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(Decoded(c.description).EncodeDescription(), c.encoded);
    }

    ReadGroupRecord segment;
    segment.SetReadType("SEGMENT");
    // An empty description is accepted even though the record is already SEGMENT with no SOURCE.
    EXPECT_NO_THROW(segment.DecodeDescription(""));
}

TEST(ReadGroupRecordTest, DecodingErrors)
{
    const std::string missingSource = "[vkbam] read group ERROR: segment read group is missing SOURCE type;";
    const std::string strayedSource = "[vkbam] read group ERROR: non-segment read groups cannot have a SOURCE type";
    struct Case
    {
        std::string description;
        std::string message;
    };
    // SOURCE is refused on a non-segment type even when its value is empty, so the key alone is
    // enough to fail. Messages are compared in full, including the trailing semicolon of the
    // missing-source one.
    const Case cases[] = {
        {"READTYPE=SEGMENT", missingSource},
        {"READTYPE=CCS;SOURCE=SUBREAD", strayedSource},
        {"READTYPE=CCS;SOURCE=", strayedSource},
        {"READTYPE=CCS;Ipd:CodecV9=ip", "[vkbam] read group ERROR: unknown codec name 'CodecV9'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_THAT([&] { Decoded(c.description); }, ThrowsMessage<std::runtime_error>(StrEq(c.message)));
    }
    // Word lookups for barcode mode and quality throw std::out_of_range, and the mode error names
    // the bad word. Numbers that do not parse, including a V2 codec without both exponents or with
    // a non-digit one, throw std::invalid_argument. A count too large to hold throws
    // std::out_of_range.
    EXPECT_THAT([] { Decoded("READTYPE=CCS;BarcodeMode=Odd"); }, ThrowsMessage<std::out_of_range>(HasSubstr("Odd")));
    EXPECT_THAT([] { Decoded("READTYPE=CCS;BarcodeQuality=Odd"); }, Throws<std::out_of_range>());
    EXPECT_THAT([] { Decoded("READTYPE=CCS;BarcodeCount=many"); }, Throws<std::invalid_argument>());
    EXPECT_THAT([] { Decoded("READTYPE=CCS;Ipd:CodecV2=ip"); }, Throws<std::invalid_argument>());
    EXPECT_THAT([] { Decoded("READTYPE=CCS;PulseWidth:CodecV2/x/5=pw"); }, Throws<std::invalid_argument>());
    EXPECT_THAT([] { Decoded("READTYPE=CCS;BarcodeCount=99999999999999999999999"); }, Throws<std::out_of_range>());
    // Wide exponents are valid codecs: only their undecodable codes fail, when decoded.
    for (const std::string codec : {"CodecV2/4/4", "CodecV2/8/0"}) {
        const auto record = Decoded("READTYPE=CCS;Ipd:" + codec + "=ip;PulseWidth:" + codec + "=pw");
        EXPECT_EQ(record.IpdEncoder().Name(), codec);
        EXPECT_EQ(record.PulseWidthEncoder().Name(), codec);
    }
}

TEST(ReadGroupRecordTest, EncodingRefusesValuesWithoutWords)
{
    ReadGroupRecord record;
    // LABEL can be set directly but has no key word for a description, so encoding throws instead
    // of writing a piece with no name.
    record.SetFeatureTag(BaseFeature::LABEL, "la");
    EXPECT_THAT([&] { record.EncodeDescription(); },
                ThrowsMessage<std::runtime_error>(StrEq("[vkbam] read group ERROR: unrecognized base feature")));

    ReadGroupRecord barcoded;
    barcoded.SetHasBarcodeData(true);
    // A default record writes no barcode fields, so barcode data is switched on first to reach the
    // mode lookup.
    barcoded.SetBarcodeMode(static_cast<BarcodeModeType>(9));
    EXPECT_THAT([&] { barcoded.EncodeDescription(); },
                ThrowsMessage<std::runtime_error>(StrEq("[vkbam] read group ERROR: unrecognized barcode mode type")));
    // The mode is still unrecognized, yet the quality error is the one reported, so the quality
    // word is looked up before the mode word.
    barcoded.SetBarcodeQuality(static_cast<BarcodeQualityType>(9));
    EXPECT_THAT(
        [&] { barcoded.EncodeDescription(); },
        ThrowsMessage<std::runtime_error>(StrEq("[vkbam] read group ERROR: unrecognized barcode quality type")));

    // The free name lookups throw the same kind of error for values that have no word.
    EXPECT_THAT([] { PlatformModelName(static_cast<PlatformModelType>(4)); },
                ThrowsMessage<std::runtime_error>(StrEq("[vkbam] read group ERROR: unrecognized platform model type")));
    EXPECT_THAT([] { FrameCodecName(static_cast<FrameCodec>(3), Data::FrameEncoder{}); },
                ThrowsMessage<std::runtime_error>(StrEq("[vkbam] read group ERROR: unrecognized frame codec")));
}

// Index rows name the read type of a record without a read group by the word, and reads are typed
// from their read group's word: each word must name its type both ways, and the numbers are
// stored.
TEST(ReadGroupRecordTest, ReadTypeWordsNameTheirTypesBothWays)
{
    const struct
    {
        const char* word;
        RecordType type;
        int32_t number;
    } words[] = {
        {"ZMW", RecordType::ZMW, 0},
        {"HQREGION", RecordType::HQREGION, 1},
        {"SUBREAD", RecordType::SUBREAD, 2},
        {"CCS", RecordType::CCS, 3},
        {"SCRAP", RecordType::SCRAP, 4},
        {"UNKNOWN", RecordType::UNKNOWN, 5},
        {"TRANSCRIPT", RecordType::TRANSCRIPT, 6},
        {"SEGMENT", RecordType::SEGMENT, 7},
    };
    for (const auto& [word, type, number] : words) {
        EXPECT_EQ(RecordTypeName(type), word) << word;
        EXPECT_EQ(RecordTypeFromReadType(word), type) << word;
        EXPECT_EQ(static_cast<int32_t>(type), number) << word;
    }
    // Matching is exact and case-sensitive: empty, lower-case, mixed-case and longer words all
    // give UNKNOWN.
    for (const char* other : {"", "ccs", "Segment", "SEGMENTS", "WARN"})
        EXPECT_EQ(RecordTypeFromReadType(other), RecordType::UNKNOWN) << other;
    // 8 is one past SEGMENT, the last type listed above, and has no word.
    EXPECT_THAT([] { RecordTypeName(static_cast<RecordType>(8)); },
                ThrowsMessage<std::runtime_error>(StrEq("[vkbam] BAM record ERROR: unknown record type")));

    // A read group's own read type words are the same.
    ReadGroupRecord readGroup;
    EXPECT_EQ(RecordTypeFromReadType(readGroup.ReadType()), RecordType::UNKNOWN);
    readGroup.SetReadType("CCS");
    // Converting sets the read type word to SEGMENT and moves CCS into the source, which the type
    // mapping then reads as SEGMENT.
    readGroup.ConvertToSegment();
    EXPECT_EQ(RecordTypeFromReadType(readGroup.ReadType()), RecordType::SEGMENT);
    EXPECT_EQ(readGroup.SourceReadType(), "CCS");
}

TEST(ReadGroupRecordTest, SetIdReadsBarcodeSuffix)
{
    struct Case
    {
        std::string id;
        std::string baseId;
        std::optional<BarcodePair> barcodes;
    };
    // Barcodes are read as unsigned text and stored as signed 16-bit values, so 65535 becomes -1
    // and 32768 becomes -32768. Text after the reverse barcode, as in 3--7-, is ignored. The base
    // id is the text before the slash.
    const Case cases[] = {
        {"abc", "abc", std::nullopt},
        {"", "", std::nullopt},
        {"abc/3--7", "abc", BarcodePair{3, 7}},
        {"abc/3--7-", "abc", BarcodePair{3, 7}},
        {"abc/65535--1", "abc", BarcodePair{-1, 1}},
        {"abc/32768--0", "abc", BarcodePair{-32768, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ReadGroupRecord record;
        record.SetId(c.id);
        EXPECT_EQ(record.Id(), c.id);
        EXPECT_EQ(record.BaseId(), c.baseId);
        EXPECT_EQ(record.Barcodes(), c.barcodes);
    }
}

TEST(ReadGroupRecordTest, SetIdRefusesMalformedSuffixAndKeepsOldId)
{
    // Each id fails because of its suffix: a single dash, a non-digit barcode, a second slash,
    // nothing after the slash, or a leading minus sign.
    for (const std::string id : {"abc/3-7", "abc/x--7", "a/b/3--7", "abc/", "abc/-1--2"}) {
        SCOPED_TRACE(id);
        ReadGroupRecord record;
        record.SetId("old/1--2");
        EXPECT_THAT([&] { record.SetId(id); },
                    ThrowsMessage<std::runtime_error>(
                        StrEq("[vkbam] read group ERROR: could not fetch barcodes from malformed read group ID: " + id +
                              " Must be in the form: {RGID_STRING}/{bcForward}--{bcReverse}")));
        // The old id and base id survive, so a failed SetId does not take effect halfway.
        EXPECT_EQ(record.Id(), "old/1--2");
        EXPECT_EQ(record.BaseId(), "old");
        EXPECT_FALSE(record.Barcodes());
    }
}

TEST(ReadGroupRecordTest, SamLineRoundTrip)
{
    // The PL value is not kept and PU fills the movie name. PM is looked up as a model word. Tags
    // with no field of their own, such as BC, become custom tags.
    const auto record = ReadGroupRecord::FromSam(
        "@RG\tID:abc/3--7\tPL:NOSUCHPLATFORM\tDS:READTYPE=CCS;BINDINGKIT=B\tPU:movie1\tSM:s\tCN:c\tDT:d\t"
        "FO:f\tKS:k\tLB:l\tPG:p\tPI:100\tPM:VANTAGEII\tBC:ACGT\tzz:1");
    EXPECT_EQ(record.MovieName(), "movie1");
    EXPECT_EQ(record.PlatformModel(), PlatformModelType::VANTAGEII);
    EXPECT_EQ(record.CustomTags(), (CustomTags{{"BC", "ACGT"}, {"zz", "1"}}));
    // Writing uses a fixed order: ID, PL, DS, CN, DT, FO, KS, LB, PG, PI, PU, SM, PM, then the
    // custom tags sorted by byte value, so BC comes before zz. PL is always written as the same
    // word, whatever was read.
    EXPECT_EQ(record.ToSam(),
              "@RG\tID:abc/3--7\tPL:VESKOR\tDS:READTYPE=CCS;BINDINGKIT=B\tCN:c\tDT:d\tFO:f\tKS:k\tLB:l\t"
              "PG:p\tPI:100\tPU:movie1\tSM:s\tPM:VANTAGEII\tBC:ACGT\tzz:1");
}

TEST(ReadGroupRecordTest, SamLineErrors)
{
    // A model word with no match throws std::out_of_range naming it, and an empty field throws the
    // same type. An error from decoding DS passes out as std::runtime_error.
    EXPECT_THAT([] { ReadGroupRecord::FromSam("@RG\tID:a\tPM:NOSUCHMODEL"); },
                ThrowsMessage<std::out_of_range>(HasSubstr("NOSUCHMODEL")));
    EXPECT_THAT([] { ReadGroupRecord::FromSam("@RG\tID:a\t\tSM:s"); }, Throws<std::out_of_range>());
    EXPECT_THAT([] { ReadGroupRecord::FromSam("@RG\tID:a\tDS:READTYPE=SEGMENT"); }, Throws<std::runtime_error>());
}

TEST(ReadGroupRecordTest, CopiesOwnTheirFrameEncoders)
{
    // The copy's source lives on the heap and is destroyed before use, so kept must work with
    // nothing left of that source.
    auto copy = std::make_unique<ReadGroupRecord>(Decoded("READTYPE=CCS;Ipd:CodecV2/3/5=ip"));
    const ReadGroupRecord kept{*copy};
    copy.reset();
    EXPECT_EQ(kept.IpdEncoder().Name(), "CodecV2/3/5");
    // Decoding a code through the kept encoder shows that it still holds its own V2 parameters,
    // not just its name.
    EXPECT_EQ(kept.IpdEncoder().Decode(std::vector<uint8_t>{255}), Data::Frames{8032});
}

}  // namespace
}  // namespace Veskor::BAM
