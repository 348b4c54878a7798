#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "bam/record/PerBaseTag.h"

namespace Veskor::Deconcat {

// The "ds" payload of a segment read, the contract between `tarno split` and `tarno undo`: the
// pieces of the input read that lie beside the segment, so that undo can rebuild the input read.
// The MessagePack encoding of the JSON object {"left": [...] | null, "right": [...] | null} whose
// elements describe one flank piece each (every piece but those labelled "FAILED"), with the keys
// of every object in ascending byte order and each value in its shortest form, as
// nlohmann::json::to_msgpack writes the tree. A side without pieces is nil.

// The names of the per-base tags the payload carries in `form`, in the per-base tag table's order.
template <BAM::PayloadForm form>
constexpr auto FlankTagNames()
{
    constexpr std::size_t count = [] {
        std::size_t n = 0;
        for (const BAM::PerBaseTag& tag : BAM::kPerBaseTags) n += tag.payload == form;
        return n;
    }();
    std::array<std::string_view, count> names{};
    std::size_t i = 0;
    for (const BAM::PerBaseTag& tag : BAM::kPerBaseTags) {
        if (tag.payload == form) names[i++] = tag.name;
    }
    return names;
}

// Text tags a flank piece carries, by their names in the payload.
inline constexpr auto kFlankTextTags = FlankTagNames<BAM::PayloadForm::TEXT>();
// Integer array tags a flank piece carries, each element a signed 32-bit number.
inline constexpr auto kFlankArrayTags = FlankTagNames<BAM::PayloadForm::INTEGER_ARRAY>();
inline constexpr std::size_t kFlankTextTagCount = kFlankTextTags.size();
inline constexpr std::size_t kFlankArrayTagCount = kFlankArrayTags.size();

// The index of a name in kFlankTextTags or kFlankArrayTags; the list's size when it is not there.
constexpr std::size_t FlankTagIndex(std::span<const std::string_view> names, std::string_view name)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return i;
    }
    return names.size();
}

// The index of a per-base tag row's name in the list of its payload form, kFlankTextTags or
// kFlankArrayTags (both list the rows of their form in table order); found without comparing names.
constexpr std::size_t FlankTagIndex(const BAM::PerBaseTag& row)
{
    constexpr auto slots = [] {
        std::array<std::size_t, BAM::kPerBaseTags.size()> places{};
        for (std::size_t i = 0; i < places.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j)
                places[i] += BAM::kPerBaseTags[j].payload == BAM::kPerBaseTags[i].payload;
        }
        return places;
    }();
    return slots[BAM::PerBaseTagIndex(row)];
}
static_assert(FlankTagIndex(*BAM::FindPerBaseTag(kFlankArrayTags.back())) == kFlankArrayTagCount - 1);
static_assert(FlankTagIndex(*BAM::FindPerBaseTag(kFlankTextTags.back())) == kFlankTextTagCount - 1);

// One flank piece: its members "label", "seq", "qual" (Phred+33), "qs", "qe" and one per carried
// tag. Texts are views into the caller's buffers when encoding and into the payload bytes when
// decoded. A text or array member is written only when present and not empty; decoding keeps
// whatever the payload holds.
struct FlankPieceFields
{
    std::string_view label;
    std::optional<std::string_view> bases;                                        // "seq"
    std::optional<std::string_view> qualities;                                    // "qual"
    std::optional<int32_t> queryStart;                                            // "qs"
    std::optional<int32_t> queryEnd;                                              // "qe"
    std::array<std::optional<std::string_view>, kFlankTextTagCount> texts;        // by kFlankTextTags
    std::array<std::optional<std::vector<int32_t>>, kFlankArrayTagCount> arrays;  // by kFlankArrayTags

    bool operator==(const FlankPieceFields&) const = default;
};

// Writes one payload side by side: LeftSide, its pieces, RightSide, its pieces.
class SegmentFlanksEncoder
{
public:
    // The payload goes to `out`, which LeftSide clears first.
    explicit SegmentFlanksEncoder(std::vector<uint8_t>& out) : out_{out} {}

    // Starts the side, which holds the next `pieces` pieces written (nil for none).
    void LeftSide(std::size_t pieces);
    void RightSide(std::size_t pieces);
    void Piece(const FlankPieceFields& piece);

private:
    std::vector<uint8_t>& out_;
};

// The payload of the two sides, as SegmentFlanksEncoder writes it.
std::vector<uint8_t> EncodeSegmentFlanks(std::span<const FlankPieceFields> left,
                                         std::span<const FlankPieceFields> right);

// A decoded payload. Its texts are views into the decoded bytes.
struct SegmentFlanks
{
    std::vector<FlankPieceFields> left;
    std::vector<FlankPieceFields> right;
};

// Decodes the "ds" bytes of the segment read named `readName`. A payload that is nil, or a side
// that is absent or nil, holds no pieces; members of other names are passed over, "label" unless
// it is a text. Throws std::runtime_error "[vkbam] BAM record ERROR: ..." ending in
// "\n  read: <readName>" when the bytes are not exactly one MessagePack value ("could not decode
// ...", with the reason), when they nest deeper than eight containers, and when the value or a
// member is not of the kind the payload has there ("... holds JSON of type ...", "malformed flank
// piece ...": a side that is no array, a piece that is no map, "qs" or "qe" that is no signed
// 32-bit integer, "seq", "qual" or a text tag that is no text, an array tag that is no array of
// integers). Array elements keep their low-order 32 bits.
SegmentFlanks DecodeSegmentFlanks(std::span<const uint8_t> bytes, std::string_view readName);
// The pieces would view bytes that are gone.
SegmentFlanks DecodeSegmentFlanks(std::vector<uint8_t>&& bytes, std::string_view readName) = delete;

}  // namespace Veskor::Deconcat
