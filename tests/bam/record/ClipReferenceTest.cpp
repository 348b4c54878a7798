// The slicing clip against the plain route: decode every tag of the whole read, cut, encode.
#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <htslib/sam.h>

#include "bam/record/AuxTagCodec.h"
#include "bam/record/BamRecord.h"
#include "bam/record/ClippedCopy.h"
#include "bam/record/Photons.h"
#include "tests/bam/record/RecordTestSupport.h"
#include "tests/bam/record/SimulatedRecords.h"

namespace Veskor::BAM {
namespace {

using Id = RecordTagId;
using test::Bytes;

// Copies values[begin, begin + count); the caller must keep that range inside the vector.
template <typename T>
std::vector<T> Cut(const std::vector<T>& values, std::size_t begin, std::size_t count)
{
    return {values.begin() + static_cast<std::ptrdiff_t>(begin),
            values.begin() + static_cast<std::ptrdiff_t>(begin + count)};
}

// Cuts the same range of quality values and renders it as FASTQ text, which is how the expected
// map stores quality tags.
std::string QualityText(const Data::QualityValues& values, std::size_t begin, std::size_t count)
{
    return Data::QualityValues(values.begin() + static_cast<std::ptrdiff_t>(begin),
                               values.begin() + static_cast<std::ptrdiff_t>(begin + count))
        .Fastq();
}

// The single-list MM cut: skip counts read from the fifth character on.
void CutModifications(const BamRecord& read, std::size_t front, std::size_t length, AuxTagMap& tags)
{
    // Only upper-case 'C' is counted, so this reference handles a single C list over upper-case
    // bases.
    const std::string bases = read.FetchBases();
    const std::string mm = read.Raw().TagValue("MM").ToString();
    const std::vector<uint8_t> ml = read.Raw().TagValue("ML").ToUInt8Array();
    const auto countC = [&](std::size_t b, std::size_t e) {
        return static_cast<uint64_t>(std::count(bases.begin() + static_cast<std::ptrdiff_t>(b),
                                                bases.begin() + static_cast<std::ptrdiff_t>(e), 'C'));
    };
    const uint64_t prefix = countC(0, front);
    const uint64_t kept = countC(front, front + length);
    std::vector<uint64_t> skips;
    uint64_t number = 0;
    // Starting at index 4 skips the four header characters of the list. Every non-digit, including
    // the closing ';', ends a number.
    for (std::size_t i = 4; i < mm.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(mm[i]))) {
            number = number * 10 + static_cast<uint64_t>(mm[i] - '0');
        } else {
            skips.push_back(number);
            number = 0;
        }
    }
    std::vector<uint64_t> ranks;
    uint64_t rank = 0;
    // Each rank is the 1-based count of C up to and including a modified one, so skips 1,0,2 give
    // ranks 2, 3 and 6.
    for (const uint64_t s : skips) ranks.push_back(rank += s + 1);
    std::size_t first = 0;
    while (first < ranks.size() && ranks[first] <= prefix) ++first;
    std::size_t last = first;
    while (last < ranks.size() && ranks[last] <= prefix + kept) ++last;
    std::string text = "C+m";
    for (std::size_t i = first; i < last; ++i) {
        text += ',';
        // Only the first kept skip is rebased against the cut prefix. Later skips count the gaps
        // between kept modifications and stay as they are.
        text += std::to_string(i == first ? ranks[first] - prefix - 1 : skips[i]);
    }
    tags["MM"] = AuxTagValue{text + ";"};
    // There is one ML value per modification of the single-code list, so the values take the same
    // index range.
    tags["ML"] = AuxTagValue{Cut(ml, first, last - first)};
}

// The tags of `read` clipped to [front, front + length) the plain way (qs and qe left out).
AuxTagMap ReferenceTags(const BamRecord& read, std::size_t front, std::size_t length)
{
    // The map starts from every tag of the read, so any tag not handled below must come through
    // the clip unchanged.
    AuxTagMap tags = read.Raw().Tags();
    tags.erase("qs");
    tags.erase("qe");
    const RawBamRecord& raw = read.Raw();
    for (const Id id : {Id::dq, Id::iq, Id::mq, Id::sq})
        if (raw.HasTagById(id)) tags[RecordTagLabel(id)] = QualityText(read.FetchQualities(id), front, length);
    for (const Id id : {Id::dt, Id::st})
        if (raw.HasTagById(id)) tags[RecordTagLabel(id)] = read.FetchBases(id).substr(front, length);
    const ReadGroupRecord readGroup = read.ReadGroup();
    for (const Id id : {Id::ip, Id::pw, Id::fi, Id::fp, Id::ri, Id::rp}) {
        if (!raw.HasTagById(id)) continue;
        const Data::Frames frames = read.FetchFrames(id);
        const bool ipd = id == Id::ip || id == Id::fi || id == Id::ri;
        const bool reversed = id == Id::ri || id == Id::rp;
        // ri and rp are stored in reverse, so the kept range is mirrored: 10 frames with front 2
        // and length 3 give begin 5.
        const std::size_t begin = reversed ? frames.size() - front - length : front;
        // With a RAW codec the decoded frames are the stored values. Otherwise the whole read is
        // encoded again and the codes are cut, so the expected values are in stored code form.
        if ((ipd ? readGroup.IpdCodec() : readGroup.PulseWidthCodec()) == FrameCodec::RAW) {
            tags[RecordTagLabel(id)] = Cut(frames, begin, length);
        } else {
            const auto& encoder = ipd ? readGroup.IpdEncoder() : readGroup.PulseWidthEncoder();
            tags[RecordTagLabel(id)] = Cut(encoder.Encode(frames), begin, length);
        }
    }
    if (raw.HasTag("MM")) CutModifications(read, front, length, tags);

    // Pulse tags are indexed by pulse, not by base. Upper-case calls mark the pulses that became
    // bases, and the kept span runs from the call of the first kept base through the call of the
    // last, taking the pulses between them along. .at throws if a base has no call.
    if (!raw.HasTag("pc")) return tags;
    const std::string calls = read.FetchBases(Id::pc);
    std::vector<std::size_t> callPulses;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (std::isupper(static_cast<unsigned char>(calls[i]))) callPulses.push_back(i);
    const std::size_t start = callPulses.at(front);
    const std::size_t count = callPulses.at(front + length - 1) + 1 - start;
    for (const Id id : {Id::pv, Id::pq, Id::pg})
        if (raw.HasTagById(id)) tags[RecordTagLabel(id)] = QualityText(read.FetchQualities(id), start, count);
    for (const Id id : {Id::pt, Id::pc})
        if (raw.HasTagById(id)) tags[RecordTagLabel(id)] = read.FetchBases(id).substr(start, count);
    for (const Id id : {Id::pa, Id::ps, Id::pm, Id::pi})
        if (raw.HasTagById(id)) tags[RecordTagLabel(id)] = EncodePhotons(Cut(read.FetchPhotons(id), start, count));
    for (const Id id : {Id::pd, Id::px})
        if (raw.HasTagById(id)) tags[RecordTagLabel(id)] = Cut(read.FetchFrames(id), start, count);
    if (raw.HasTagById(Id::sf)) tags["sf"] = Cut(read.FetchUInt32s(Id::sf), start, count);
    return tags;
}

struct ReferenceCase
{
    std::string name;
    // Options handed to test::Simulate.
    std::string options;
    // Read the stored codes under version-2 codecs instead of the file's own.
    bool version2 = false;

    // Lets gtest print a case by its name instead of its bytes.
    friend void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.name; }
};

class ClipReference : public ::testing::TestWithParam<ReferenceCase>
{};

TEST_P(ClipReference, SlicedPiecesEqualDecodedCutAndEncodedOnes)
{
    auto input = test::Simulate(GetParam().options);
    if (GetParam().version2) {
        // Each read group is added again with V2 codecs for both IPD and pulse width.
        for (ReadGroupRecord readGroup : input.header.ReadGroups()) {
            readGroup.SetIpdCodec(FrameCodec::V2, "CodecV2/3/5");
            readGroup.SetPulseWidthCodec(FrameCodec::V2, "CodecV2/2/6");
            input.header.AddReadGroup(readGroup);
        }
    }
    std::mt19937 random{8};
    int compared = 0;
    for (const BamRecord& read : input.records) {
        for (const bool flip : {false, true}) {
            BamRecord original = read;
            // XOR toggles the reverse flag, so each read is also clipped as the other strand,
            // which changes how the mirrored tags and the reverse handling behave.
            if (flip) original.Raw().HtslibRecord()->core.flag ^= BAM_FREVERSE;
            const auto length = static_cast<std::size_t>(original.Raw().SequenceLength());
            for (int i = 0; i < 4; ++i) {
                // front lies in [0, length) and count in [1, length - front], so every piece is
                // non-empty and inside the read. A piece covering the whole read is skipped and
                // not counted.
                const std::size_t front = random() % length;
                const std::size_t count = 1 + random() % (length - front);
                if (count == length) continue;
                const BamRecord piece =
                    ClippedCopy(original, static_cast<int32_t>(front), static_cast<int32_t>(front + count));
                AuxTagMap tags = piece.Raw().Tags();
                tags.erase("qs");
                tags.erase("qe");
                // qs and qe are dropped on both sides because the reference does not derive them.
                EXPECT_EQ(tags, ReferenceTags(original, front, count))
                    << read.Raw().Name() << " " << front << "+" << count;
                EXPECT_EQ(piece.FetchBases(), original.FetchBases().substr(front, count));
                const auto qualities = original.FetchQualities();
                if (!qualities.empty()) {
                    EXPECT_EQ(piece.FetchQualities(), Cut(qualities, front, count));
                }
                ++compared;
            }
        }
    }
    // Ensures that skips have not left the test with too few comparisons.
    EXPECT_GT(compared, 40);
}

// One cutter kept over all reads, as a split worker keeps it, cutting every read into pieces in
// query order and then again backwards: what it carries from piece to piece and from read to read
// must not leak into a piece.
TEST_P(ClipReference, OneCutterCutsEveryPieceOfEveryRead)
{
    const auto input = test::Simulate(GetParam().options);
    std::mt19937 random{9};
    // One cutter serves every read and every piece, so any state left from earlier cuts is
    // exercised.
    PieceCutter cutter;
    int compared = 0;
    for (const BamRecord& read : input.records) {
        for (const bool flip : {false, true}) {
            BamRecord original = read;
            if (flip) original.Raw().HtslibRecord()->core.flag ^= BAM_FREVERSE;
            const auto length = static_cast<int32_t>(original.Raw().SequenceLength());
            // Cut points 0, length and four random ones, once sorted, split the read into five
            // adjacent pieces; a piece is empty when two points repeat. The reversed list is then
            // appended, so each piece is cut twice, once on the way forward and once on the way
            // back.
            std::vector<int32_t> cuts{0, length};
            for (int i = 0; i < 4; ++i) cuts.push_back(static_cast<int32_t>(random() % static_cast<uint32_t>(length)));
            std::sort(cuts.begin(), cuts.end());
            std::vector<std::pair<int32_t, int32_t>> pieces;
            for (std::size_t i = 0; i + 1 < cuts.size(); ++i) pieces.emplace_back(cuts[i], cuts[i + 1]);
            pieces.insert(pieces.end(), pieces.rbegin(), pieces.rend());

            // The same cutter is pointed at the next read instead of being built anew.
            cutter.SetSource(original);
            for (const auto& [start, end] : pieces) {
                const BamRecord piece = cutter.Cut(start, end);
                // The whole record must match an independent ClippedCopy of the same range byte
                // for byte.
                ASSERT_EQ(Bytes(piece), Bytes(ClippedCopy(original, start, end)))
                    << read.Raw().Name() << " " << start << "-" << end;
                // Empty pieces are checked only byte for byte, since ReferenceTags' pulse span
                // uses front + length - 1, which for an empty piece is not a kept base.
                if (end == start) continue;
                AuxTagMap tags = piece.Raw().Tags();
                tags.erase("qs");
                tags.erase("qe");
                const auto front = static_cast<std::size_t>(start);
                const auto count = static_cast<std::size_t>(end - start);
                EXPECT_EQ(tags, ReferenceTags(original, front, count))
                    << read.Raw().Name() << " " << start << "-" << end;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 60);
}

// CodecV2 leaves out base modifications and rereads the codes under V2 codecs. Frames adds
// --no-qualities, which can leave the qualities empty and skip that check.
INSTANTIATE_TEST_SUITE_P(
    Simulated, ClipReference,
    ::testing::Values(
        ReferenceCase{"CodecV1", "--per-base-tags --kinetics --base-modifications --pulse-tags"},
        ReferenceCase{
            "Frames",
            "--per-base-tags --kinetics --kinetics-codec Frames --base-modifications --pulse-tags --no-qualities"},
        ReferenceCase{"CodecV2", "--per-base-tags --kinetics --pulse-tags", true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace Veskor::BAM
