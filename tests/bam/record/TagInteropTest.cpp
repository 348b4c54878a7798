/*
 * Round-trip tests for aux tags between RawBamRecord and htslib. EveryKind lists one tag of each
 * BAM value kind: the integer widths, float, text, hex, a single character and every array
 * subtype, including an empty array. Tags written by this library are read with htslib's
 * accessors, and tags written with htslib's append and update calls are read back through Tags and
 * TagValue. A last test writes a BAM file with htslib, checks samtools' SAM text for every kind,
 * and reads the file back.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <htslib/sam.h>

#include "bam/record/BamRecord.h"
#include "tests/bam/record/RecordTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/Htslib.h"
#include "tests/support/TempDir.h"

namespace Veskor::BAM {
namespace {

// One tag of every value kind, with its BAM type letter, array subtype and SAM text as samtools
// prints it.
struct TagKind
{
    std::string name;
    AuxTagValue value;
    char letter;
    char subtype;
    std::string sam;
};

// The 18 kinds; the letter and subtype are what htslib must report, and sam is the text samtools
// prints.
std::vector<TagKind> EveryKind()
{
    // Char and hex values need a modifier, since a plain uint8_t or string would be written as 'C'
    // or 'Z'.
    AuxTagValue ascii{uint8_t{'Q'}};
    ascii.SetModifier(AuxTagModifier::ASCII_CHAR);
    AuxTagValue hex{"1AE3"};
    hex.SetModifier(AuxTagModifier::HEX_STRING);
    return {
        {"c1", int8_t{-5}, 'c', 0, "c1:i:-5"},
        {"C1", uint8_t{200}, 'C', 0, "C1:i:200"},
        {"s1", int16_t{-300}, 's', 0, "s1:i:-300"},
        {"S1", uint16_t{60000}, 'S', 0, "S1:i:60000"},
        {"i1", int32_t{-70000}, 'i', 0, "i1:i:-70000"},
        {"I1", uint32_t{4000000000u}, 'I', 0, "I1:i:4000000000"},
        {"f1", 0.5f, 'f', 0, "f1:f:0.5"},
        {"Z1", "some text", 'Z', 0, "Z1:Z:some text"},
        {"H1", hex, 'H', 0, "H1:H:1AE3"},
        {"A1", ascii, 'A', 0, "A1:A:Q"},
        {"a1", std::vector<int8_t>{-1, 2}, 'B', 'c', "a1:B:c,-1,2"},
        {"a2", std::vector<uint8_t>{255, 0}, 'B', 'C', "a2:B:C,255,0"},
        {"a3", std::vector<int16_t>{-2, 3}, 'B', 's', "a3:B:s,-2,3"},
        {"a4", std::vector<uint16_t>{65535}, 'B', 'S', "a4:B:S,65535"},
        {"a5", std::vector<int32_t>{-100000}, 'B', 'i', "a5:B:i,-100000"},
        {"a6", std::vector<uint32_t>{4000000000u, 1}, 'B', 'I', "a6:B:I,4000000000,1"},
        {"a7", std::vector<float>{1.5f, -2.0f}, 'B', 'f', "a7:B:f,1.5,-2"},
        {"a8", std::vector<uint16_t>{}, 'B', 'S', "a8:B:S"},
    };
}

// Checks one field as htslib reads it.
void ExpectHtslibReads(const bam1_t* record, const TagKind& kind)
{
    SCOPED_TRACE(kind.name);
    const uint8_t* field = bam_aux_get(record, kind.name.c_str());
    ASSERT_NE(field, nullptr);
    // The first byte htslib returns for a field is its type letter, which must match the width and
    // signedness the value was built with.
    ASSERT_EQ(static_cast<char>(field[0]), kind.letter);
    const auto& value = kind.value;
    switch (kind.letter) {
        case 'A': EXPECT_EQ(bam_aux2A(field), 'Q'); break;
        case 'f': EXPECT_EQ(bam_aux2f(field), value.ToFloat()); break;
        case 'Z':
        case 'H': EXPECT_EQ(std::string{bam_aux2Z(field)}, value.ToString()); break;
        case 'B': {
            // For arrays the second byte is the subtype. Elements are compared as doubles so that
            // integer and float arrays share one path.
            ASSERT_EQ(static_cast<char>(field[1]), kind.subtype);
            const uint32_t length = bam_auxB_len(field);
            std::vector<double> elements;
            for (uint32_t i = 0; i < length; ++i)
                elements.push_back(kind.subtype == 'f' ? bam_auxB2f(field, i)
                                                       : static_cast<double>(bam_auxB2i(field, i)));
            std::vector<double> expected;
            // Only container alternatives give elements. Scalars, strings and the empty state are
            // skipped, which leaves expected empty.
            std::visit(
                [&](const auto& held) {
                    using Held = std::decay_t<decltype(held)>;
                    if constexpr (!std::is_arithmetic_v<Held> && !std::is_same_v<Held, std::string> &&
                                  !std::is_same_v<Held, std::monostate>) {
                        for (const auto element : held) expected.push_back(static_cast<double>(element));
                    }
                },
                value.Value());
            EXPECT_EQ(elements, expected);
            break;
        }
        default: {
            int64_t expected = 0;
            // The remaining letters are integers, compared through IntegerValue widened to int64
            // so that both signed and unsigned widths fit.
            ASSERT_TRUE(value.IntegerValue(expected));
            EXPECT_EQ(bam_aux2i(field), expected);
        }
    }
}

TEST(TagInterop, TagsWrittenHereAreReadByHtslib)
{
    RawBamRecord record;
    record.SetName("r");
    for (const auto& kind : EveryKind()) ASSERT_TRUE(record.AddTag(kind.name, kind.value)) << kind.name;
    for (const auto& kind : EveryKind()) ExpectHtslibReads(record.HtslibRecord(), kind);

    // After edits and removals htslib still walks the block.
    record.EditTag("c1", int8_t{7});
    record.RemoveTag("Z1");
    EXPECT_EQ(bam_aux_get(record.HtslibRecord(), "Z1"), nullptr);
    EXPECT_EQ(bam_aux2i(bam_aux_get(record.HtslibRecord(), "c1")), 7);
    EXPECT_NE(bam_aux_get(record.HtslibRecord(), "a8"), nullptr);
}

TEST(TagInterop, TagsWrittenByHtslibAreReadHere)
{
    RawBamRecord record;
    bam1_t* raw = record.HtslibRecord();
    for (const auto& kind : EveryKind()) {
        // Encode's bytes provide the value payload. For arrays they are read as one subtype byte,
        // a four-byte count and then the elements, matching the offsets used below.
        const auto bytes = AuxTagCodec::Encode(kind.value, AuxTagModifier::NONE);
        if (kind.letter == 'B') {
            const auto* held = bytes.data();
            int32_t count = 0;
            std::memcpy(&count, held + 1, 4);
            ASSERT_EQ(bam_aux_update_array(raw, kind.name.c_str(), kind.subtype, static_cast<uint32_t>(count),
                                           const_cast<uint8_t*>(held + 5)),
                      0);
        } else if (kind.letter == 'Z' || kind.letter == 'H') {
            const std::string text = kind.value.ToString();
            // Text is passed with its terminating NUL, hence the size plus one.
            ASSERT_EQ(bam_aux_append(raw, kind.name.c_str(), kind.letter, static_cast<int>(text.size() + 1),
                                     reinterpret_cast<const uint8_t*>(text.c_str())),
                      0);
        } else {
            ASSERT_EQ(bam_aux_append(raw, kind.name.c_str(), kind.letter, static_cast<int>(bytes.size()), bytes.data()),
                      0);
        }
    }
    // htslib changed the aux block directly, so the record's own tag index must be rebuilt before
    // Tags and TagValue can see the new fields.
    record.RebuildTagIndex();
    const auto tags = record.Tags();
    ASSERT_EQ(tags.size(), EveryKind().size());
    for (const auto& kind : EveryKind()) {
        EXPECT_EQ(tags.at(kind.name), kind.value) << kind.name;
        EXPECT_EQ(record.TagValue(kind.name), kind.value) << kind.name;
    }
}

TEST(TagInterop, SamtoolsSeesEveryValueKindThroughABamFile)
{
    constexpr const char* HEADER_TEXT = "@HD\tVN:1.6\tSO:unknown\n";
    const TestSupport::TempDir dir;
    const auto path = dir.File("tag_interop.bam");
    auto record = test::MakeRecord("m/1/ccs", "ACGTN", "+5?I!");
    for (const auto& kind : EveryKind()) record.Raw().AddTag(kind.name, kind.value);
    {
        // The file handle is closed at the end of this scope, so the BAM is complete before
        // samtools reads it.
        TestSupport::HtsFilePtr file{hts_open(path.c_str(), "wb")};
        ASSERT_TRUE(file);
        TestSupport::SamHeaderPtr header{sam_hdr_parse(std::strlen(HEADER_TEXT), HEADER_TEXT)};
        ASSERT_TRUE(header);
        ASSERT_EQ(sam_hdr_write(file.get(), header.get()), 0);
        ASSERT_GE(sam_write1(file.get(), header.get(), record.Raw().HtslibRecord()), 0);
    }

    // An unmapped record with no reference: flag 4, position 0 and MAPQ 255, followed by each
    // tag's SAM text in the order added.
    std::string expected = "m/1/ccs\t4\t*\t0\t255\t*\t*\t0\t0\tACGTN\t+5?I!";
    for (const auto& kind : EveryKind()) expected += "\t" + kind.sam;
    EXPECT_EQ(TestSupport::RunCommand({"samtools", "view", path}).out, expected + "\n");

    // Reading the file back keeps every type letter.
    TestSupport::HtsFilePtr file{hts_open(path.c_str(), "rb")};
    ASSERT_TRUE(file);
    TestSupport::SamHeaderPtr header{sam_hdr_read(file.get())};
    BamRecord readBack;
    ASSERT_GE(sam_read1(file.get(), header.get(), readBack.Raw().HtslibRecord()), 0);
    // sam_read1 fills the htslib record directly, so the tag index is rebuilt here just as after
    // the htslib writes above.
    readBack.Raw().RebuildTagIndex();
    EXPECT_EQ(readBack.Raw().Name(), "m/1/ccs");
    EXPECT_EQ(readBack.FetchBases(), "ACGTN");
    EXPECT_EQ(readBack.Raw().Tags(), record.Raw().Tags());
}

}  // namespace
}  // namespace Veskor::BAM
