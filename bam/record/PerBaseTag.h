#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Veskor::BAM {

// The one table of the tags that hold a value per base or per pulse: clipping, the record tag
// table's per-pulse flags, the frame fetcher's codecs, split's flank payload, the record stitching,
// undo's tiling check and its tag stitching all read it, so a tag's kind is decided here alone.

// What a value of the tag belongs to.
enum class TagUnit : uint8_t
{
    BASE,
    PULSE,
};

// How the tag is stored and, with it, how a clip cuts it to a query range.
enum class TagCut : uint8_t
{
    QUALITY_TEXT,                // Phred+33 text
    BASE_TEXT,                   // text
    KINETICS,                    // 8-bit codes or 16-bit frame counts, kept as stored
    FRAME_COUNTS,                // 8-bit codes or 16-bit frame counts, cut as frame counts
    PHOTONS,                     // uint16 array
    START_FRAMES,                // uint32 array
    MODIFICATIONS,               // base modifications as skip counts, cut together with their probabilities
    MODIFICATION_PROBABILITIES,  // one uint8 per modification
    WHOLE,                       // not cut: every piece keeps the whole value
};

// The read-group codec whose encoder turns the tag's 8-bit codes into frame counts.
enum class FrameCodecOf : uint8_t
{
    NONE,
    IPD,
    PULSE_WIDTH,
};

// How split's flank payload carries the tag of a flank piece.
enum class PayloadForm : uint8_t
{
    NONE,
    TEXT,
    INTEGER_ARRAY,
};

// Who joins the tag when undo stitches a read from its pieces.
enum class StitchJoin : uint8_t
{
    RECORD,  // the record stitching, piece by piece
    PIECES,  // undo's own join over the pieces
    NONE,    // nobody: a stitched read lacks the tag
};

struct PerBaseTag
{
    std::string_view name;
    TagUnit unit;
    TagCut cut;
    FrameCodecOf codec;
    bool reversed;  // stored back to front: the value of the last base first
    PayloadForm payload;
    StitchJoin join;
    // Where the record stitching writes the joined tag, 1 first; 0 for a tag it does not join.
    uint8_t stitchRank;
};

// Per-base rows first; among them the payload's text and array tags keep the order in which a
// flank piece reads them.
inline constexpr std::array<PerBaseTag, 29> kPerBaseTags{{
    {"dq", TagUnit::BASE, TagCut::QUALITY_TEXT, FrameCodecOf::NONE, false, PayloadForm::TEXT, StitchJoin::RECORD, 5},
    {"dt", TagUnit::BASE, TagCut::BASE_TEXT, FrameCodecOf::NONE, false, PayloadForm::TEXT, StitchJoin::RECORD, 1},
    {"iq", TagUnit::BASE, TagCut::QUALITY_TEXT, FrameCodecOf::NONE, false, PayloadForm::TEXT, StitchJoin::RECORD, 6},
    {"mq", TagUnit::BASE, TagCut::QUALITY_TEXT, FrameCodecOf::NONE, false, PayloadForm::TEXT, StitchJoin::RECORD, 7},
    {"sq", TagUnit::BASE, TagCut::QUALITY_TEXT, FrameCodecOf::NONE, false, PayloadForm::TEXT, StitchJoin::RECORD, 9},
    {"st", TagUnit::BASE, TagCut::BASE_TEXT, FrameCodecOf::NONE, false, PayloadForm::TEXT, StitchJoin::RECORD, 2},
    {"pw", TagUnit::BASE, TagCut::KINETICS, FrameCodecOf::PULSE_WIDTH, false, PayloadForm::INTEGER_ARRAY,
     StitchJoin::RECORD, 14},
    {"ip", TagUnit::BASE, TagCut::KINETICS, FrameCodecOf::IPD, false, PayloadForm::INTEGER_ARRAY, StitchJoin::RECORD,
     13},
    {"fi", TagUnit::BASE, TagCut::KINETICS, FrameCodecOf::IPD, false, PayloadForm::INTEGER_ARRAY, StitchJoin::PIECES,
     0},
    {"fp", TagUnit::BASE, TagCut::KINETICS, FrameCodecOf::PULSE_WIDTH, false, PayloadForm::INTEGER_ARRAY,
     StitchJoin::PIECES, 0},
    {"ri", TagUnit::BASE, TagCut::KINETICS, FrameCodecOf::IPD, true, PayloadForm::INTEGER_ARRAY, StitchJoin::PIECES, 0},
    {"rp", TagUnit::BASE, TagCut::KINETICS, FrameCodecOf::PULSE_WIDTH, true, PayloadForm::INTEGER_ARRAY,
     StitchJoin::PIECES, 0},
    // The two-capital forms are cut; the older one-capital forms travel whole in the payload.
    {"Mm", TagUnit::BASE, TagCut::WHOLE, FrameCodecOf::NONE, false, PayloadForm::TEXT, StitchJoin::NONE, 0},
    {"Ml", TagUnit::BASE, TagCut::WHOLE, FrameCodecOf::NONE, false, PayloadForm::INTEGER_ARRAY, StitchJoin::NONE, 0},
    {"MM", TagUnit::BASE, TagCut::MODIFICATIONS, FrameCodecOf::NONE, false, PayloadForm::NONE, StitchJoin::NONE, 0},
    {"ML", TagUnit::BASE, TagCut::MODIFICATION_PROBABILITIES, FrameCodecOf::NONE, false, PayloadForm::NONE,
     StitchJoin::NONE, 0},
    // Per-pulse rows: cut only along the pulse calls ("pc"); undo drops them, as no payload carries them.
    {"pv", TagUnit::PULSE, TagCut::QUALITY_TEXT, FrameCodecOf::NONE, false, PayloadForm::NONE, StitchJoin::RECORD, 11},
    {"pq", TagUnit::PULSE, TagCut::QUALITY_TEXT, FrameCodecOf::NONE, false, PayloadForm::NONE, StitchJoin::RECORD, 10},
    {"pg", TagUnit::PULSE, TagCut::QUALITY_TEXT, FrameCodecOf::NONE, false, PayloadForm::NONE, StitchJoin::RECORD, 8},
    {"pt", TagUnit::PULSE, TagCut::BASE_TEXT, FrameCodecOf::NONE, false, PayloadForm::NONE, StitchJoin::RECORD, 3},
    {"pc", TagUnit::PULSE, TagCut::BASE_TEXT, FrameCodecOf::NONE, false, PayloadForm::NONE, StitchJoin::RECORD, 4},
    {"pa", TagUnit::PULSE, TagCut::PHOTONS, FrameCodecOf::NONE, false, PayloadForm::NONE, StitchJoin::RECORD, 15},
    {"ps", TagUnit::PULSE, TagCut::PHOTONS, FrameCodecOf::NONE, false, PayloadForm::NONE, StitchJoin::RECORD, 16},
    {"pm", TagUnit::PULSE, TagCut::PHOTONS, FrameCodecOf::NONE, false, PayloadForm::NONE, StitchJoin::RECORD, 17},
    {"pi", TagUnit::PULSE, TagCut::PHOTONS, FrameCodecOf::NONE, false, PayloadForm::NONE, StitchJoin::RECORD, 18},
    {"pd", TagUnit::PULSE, TagCut::FRAME_COUNTS, FrameCodecOf::PULSE_WIDTH, false, PayloadForm::NONE,
     StitchJoin::RECORD, 19},
    {"px", TagUnit::PULSE, TagCut::FRAME_COUNTS, FrameCodecOf::PULSE_WIDTH, false, PayloadForm::NONE,
     StitchJoin::RECORD, 20},
    {"sf", TagUnit::PULSE, TagCut::START_FRAMES, FrameCodecOf::NONE, false, PayloadForm::NONE, StitchJoin::RECORD, 21},
    {"pe", TagUnit::PULSE, TagCut::WHOLE, FrameCodecOf::NONE, false, PayloadForm::NONE, StitchJoin::RECORD, 12},
}};

// The row of a tag name, or nullptr for a tag outside the table.
constexpr const PerBaseTag* FindPerBaseTag(std::string_view name) noexcept
{
    for (const PerBaseTag& tag : kPerBaseTags) {
        if (tag.name == name) return &tag;
    }
    return nullptr;
}

namespace internal {

// The row of each code of two characters below 128, plus one; 0 for a code outside the table. The
// walks over a record's fields look up every field: one load each instead of a pass over the rows.
inline constexpr std::array<uint8_t, 128 * 128> kPerBaseTagRows = [] {
    std::array<uint8_t, 128 * 128> rows{};
    for (std::size_t i = 0; i < kPerBaseTags.size(); ++i) {
        const auto first = static_cast<uint8_t>(kPerBaseTags[i].name[0]);
        const auto second = static_cast<uint8_t>(kPerBaseTags[i].name[1]);
        rows[first * 128U + second] = static_cast<uint8_t>(i + 1);
    }
    return rows;
}();

}  // namespace internal

// The row of a tag code (first character * 256 + second), or nullptr.
constexpr const PerBaseTag* FindPerBaseTag(uint16_t code) noexcept
{
    const unsigned first = code >> 8U;
    const unsigned second = code & 0xFFU;
    if (first >= 128 || second >= 128) return nullptr;
    const uint8_t row = internal::kPerBaseTagRows[first * 128U + second];
    return row == 0 ? nullptr : &kPerBaseTags[row - 1U];
}

// The row's place in the table, a small number that names it in bit sets.
constexpr std::size_t PerBaseTagIndex(const PerBaseTag& tag) noexcept
{
    return static_cast<std::size_t>(&tag - kPerBaseTags.data());
}

// Whether the tag holds exactly one value per base of its read, which every piece of a read cut by
// split must then hold too.
constexpr bool HoldsOneValuePerBase(const PerBaseTag& tag) noexcept
{
    return tag.unit == TagUnit::BASE &&
           (tag.cut == TagCut::QUALITY_TEXT || tag.cut == TagCut::BASE_TEXT || tag.cut == TagCut::KINETICS);
}

// Whether the tag holds one value per pulse call.
constexpr bool IsPerPulseTag(std::string_view name) noexcept
{
    const PerBaseTag* tag = FindPerBaseTag(name);
    return tag != nullptr && tag->unit == TagUnit::PULSE;
}

constexpr bool NamesAreTwoLettersAndUnique()
{
    for (std::size_t i = 0; i < kPerBaseTags.size(); ++i) {
        if (kPerBaseTags[i].name.size() != 2) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (kPerBaseTags[i].name == kPerBaseTags[j].name) return false;
        }
    }
    return true;
}
static_assert(NamesAreTwoLettersAndUnique(), "per-base tag names must be two letters, each once");
static_assert(
    [] {
        for (const PerBaseTag& tag : kPerBaseTags) {
            if (static_cast<uint8_t>(tag.name[0]) >= 128 || static_cast<uint8_t>(tag.name[1]) >= 128) return false;
        }
        return true;
    }(),
    "per-base tag names must be ASCII, which the table of their codes covers");
// The record stitching joins the tags ranked 1 to n, each rank once, and no other.
constexpr bool StitchRanksAreOneToCount()
{
    std::size_t joined = 0;
    for (const PerBaseTag& tag : kPerBaseTags) joined += tag.join == StitchJoin::RECORD;
    for (const PerBaseTag& tag : kPerBaseTags) {
        if ((tag.join == StitchJoin::RECORD) != (tag.stitchRank != 0) || tag.stitchRank > joined) return false;
        for (const PerBaseTag& other : kPerBaseTags) {
            if (&other != &tag && tag.stitchRank != 0 && other.stitchRank == tag.stitchRank) return false;
        }
    }
    return true;
}
static_assert(StitchRanksAreOneToCount(), "the record stitching's tags must be ranked 1 to their count, each once");
static_assert(kPerBaseTags.size() <= 32, "a per-base tag set must fit a 32-bit mask");

}  // namespace Veskor::BAM
