#include "src/tools/undo/FlankPiece.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bam/header/BamErrors.h"
#include "bam/record/AuxFieldScan.h"
#include "bam/record/AuxTagCodec.h"
#include "bam/record/ClipTagBlock.h"
#include "bam/record/PerBaseTag.h"
#include "bam/record/RawBamRecord.h"
#include "bam/record/RecordTag.h"
#include "core/utility/Alarm.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"
#include "src/tools/payload/SplitTags.h"
#include "src/tools/undo/PerReadBaseTags.h"

namespace Veskor::Deconcat {
namespace {

using BAM::AuxTagValue;

[[noreturn]] void Malformed(const BAM::BamRecord& segmentRead, const std::string& problem)
{
    throw std::runtime_error{Utility::ErrorText{BAM::BamErrors::BamRecord,
                                                "malformed flank piece in segment read's supplemental tag "
                                                "(ds): " +
                                                    problem}
                                 .Read(segmentRead.Raw().Name())};
}

// A carried tag member of a piece: a text, an integer array, or nothing.
struct TagMember
{
    const std::optional<std::string_view>* text = nullptr;
    const std::optional<std::vector<int32_t>>* array = nullptr;

    bool Present() const { return (text != nullptr && text->has_value()) || (array != nullptr && array->has_value()); }
};

TagMember MemberOf(const FlankPieceFields& piece, const BAM::PerBaseTag& row)
{
    TagMember member;
    const std::size_t slot = FlankTagIndex(row);
    if (row.payload == BAM::PayloadForm::TEXT) member.text = &piece.texts[slot];
    if (row.payload == BAM::PayloadForm::INTEGER_ARRAY) member.array = &piece.arrays[slot];
    return member;
}

// A carried member of a kind no segment read's tag can take it in.
[[noreturn]] void RaiseUnknownType(const std::string& tag, const BAM::BamRecord& segmentRead)
{
    // Alarm files and their readers know the alarm by this place and function name.
    throw Utility::AlarmException{"src/tools/undo/StitchRecords",
                                  "JsonSegmentToBamRecord",
                                  83,
                                  "Unknown type in tags: '" + Utility::EscapedText(tag) + "' of read '" +
                                      Utility::EscapedText(segmentRead.Raw().Name()) + "'",
                                  "FATAL",
                                  "",
                                  ""};
}

// The tags of a piece as encoded fields, set one by one as in a tag map: a later field of a name
// replaces the earlier one, and the block holds them in name order.
class PieceTags
{
public:
    // Room for `fields` fields: a piece holds its segment read's tags over a few dozen bases, which
    // would otherwise regrow the buffers field by field.
    explicit PieceTags(std::size_t fields)
    {
        bytes_.reserve(kBytesReserved);
        fields_.reserve(fields);
    }

    void Set(std::string_view name, const AuxTagValue& value)
    {
        const std::size_t start = bytes_.size();
        // Nothing for a value that holds nothing, which still replaces an earlier one.
        BAM::AuxTagCodec::AppendField(name, value, bytes_);
        Add(name, start);
    }

    void SetText(std::string_view name, std::string_view text)
    {
        const std::size_t start = bytes_.size();
        Writer().Text(BAM::internal::TagCode(name), 'Z', text);
        Add(name, start);
    }

    // An integer array of `subtype`; each value keeps its low-order bits, as integral conversion
    // does (split stored every element as a signed 32-bit number).
    void SetArray(std::string_view name, uint8_t subtype, std::span<const int32_t> values)
    {
        const std::size_t start = bytes_.size();
        Writer().Header(BAM::internal::TagCode(name), 'B');
        BAM::internal::AppendArrayHeader(bytes_, static_cast<char>(subtype), values.size());
        switch (subtype) {
            case 'c': Append<int8_t>(values); break;
            case 'C': Append<uint8_t>(values); break;
            case 's': Append<int16_t>(values); break;
            case 'S': Append<uint16_t>(values); break;
            case 'i': Append<int32_t>(values); break;
            default: Append<uint32_t>(values); break;
        }
        Add(name, start);
    }

    // The segment read's own field of that name, as stored: decoding and encoding it again gives
    // the same bytes, except for a single character, whose range encoding checks.
    void CopyStored(const BAM::RawBamRecord& source, std::string_view name)
    {
        const auto block = source.AuxBlock();
        const auto at = static_cast<std::size_t>(source.TagOffset(name));
        if (block[at] == 'A') {
            Set(name, source.TagValue(name));
            return;
        }
        const std::size_t end = BAM::internal::NextFieldOffset(block, at - 2, BAM::BamErrors::BamRecord);
        const std::size_t start = bytes_.size();
        bytes_.insert(bytes_.end(), block.begin() + static_cast<std::ptrdiff_t>(at - 2),
                      block.begin() + static_cast<std::ptrdiff_t>(end));
        Add(name, start);
    }

    // The block: the last field set of each name, in name order.
    std::vector<uint8_t> Block()
    {
        std::stable_sort(fields_.begin(), fields_.end(),
                         [](const Field& a, const Field& b) { return a.code < b.code; });
        std::vector<uint8_t> block;
        block.reserve(bytes_.size());
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (i + 1 < fields_.size() && fields_[i + 1].code == fields_[i].code) continue;
            const auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(fields_[i].start);
            block.insert(block.end(), first, first + static_cast<std::ptrdiff_t>(fields_[i].size));
        }
        return block;
    }

private:
    BAM::internal::FieldWriter Writer() { return {bytes_, text_}; }

    template <typename E>
    void Append(std::span<const int32_t> values)
    {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + values.size() * sizeof(E));
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto element = static_cast<E>(values[i]);
            std::memcpy(bytes_.data() + at + i * sizeof(E), &element, sizeof(E));
        }
    }

    struct Field
    {
        uint16_t code;
        std::size_t start;  // in bytes_
        std::size_t size;
    };

    void Add(std::string_view name, std::size_t start)
    {
        fields_.push_back({BAM::internal::TagCode(name), start, bytes_.size() - start});
    }

    static constexpr std::size_t kBytesReserved = 1024;

    std::vector<uint8_t> bytes_;
    std::string text_;  // the field writer's working space
    std::vector<Field> fields_;
};

// Sets a per-base tag of the piece in the kind the segment read stores it as, read from the stored
// type letters at `typeAt`: the member's value, or an empty one when the piece does not carry it.
// A tag stored as no text or integer array is taken as the segment read holds it, unless the
// piece carries it.
void SetPerBaseTag(PieceTags& tags, std::span<const uint8_t> block, std::size_t typeAt, const TagMember& member,
                   const std::string& tag, const BAM::BamRecord& segmentRead)
{
    if (block[typeAt] == 'Z') {
        if (!member.Present()) return tags.SetText(tag, {});
        if (member.text == nullptr || !member.text->has_value())
            Malformed(segmentRead, "\"" + tag + "\" is not a string");
        return tags.SetText(tag, **member.text);
    }
    if (block[typeAt] == 'B' && BAM::internal::IsIntegerSubtype(static_cast<char>(block[typeAt + 1]))) {
        if (!member.Present()) return tags.SetArray(tag, block[typeAt + 1], {});
        if (member.array == nullptr || !member.array->has_value())
            Malformed(segmentRead, "\"" + tag + "\" is not an array");
        return tags.SetArray(tag, block[typeAt + 1], **member.array);
    }
    if (member.Present()) RaiseUnknownType(tag, segmentRead);
    tags.CopyStored(segmentRead.Raw(), tag);
}

}  // namespace

BAM::BamRecord FlankPieceToBamRecord(const FlankPieceFields& piece, const BAM::BamRecord& segmentRead)
{
    if (!piece.queryStart) Malformed(segmentRead, "no \"qs\"");
    if (!piece.queryEnd) Malformed(segmentRead, "no \"qe\"");
    const std::string_view qualities = piece.qualities.value_or(std::string_view{});
    const std::string_view bases = piece.bases.value_or(std::string_view{});

    // The piece's tags are written as one block, in name order as a tag map holds them: editing
    // them one by one would move the segment read's long per-base tags once per tag.
    const BAM::RawBamRecord& source = segmentRead.Raw();
    const auto block = source.AuxBlock();
    PieceTags tags{source.TagIndex().size() + 2};
    for (const BAM::TagIndexEntry& entry : source.TagIndex()) {
        const auto at = static_cast<std::size_t>(entry.offset);
        if (entry.code == BAM::internal::TagCode(kFlankPayloadTag)) continue;
        // Per-base tags by the table's rows (the payload carries those of bases, never of pulses).
        const BAM::PerBaseTag* row = BAM::FindPerBaseTag(entry.code);
        if (row != nullptr && row->unit == BAM::TagUnit::PULSE) continue;
        const std::string name{static_cast<char>(block[at - 2]), static_cast<char>(block[at - 1])};
        if (row != nullptr) {
            SetPerBaseTag(tags, block, at, MemberOf(piece, *row), name, segmentRead);
        } else {
            tags.CopyStored(source, name);
        }
    }
    // A carried member whose tag the segment read lacks raises the alarm, text tags first.
    for (std::size_t i = 0; i < kFlankTextTagCount; ++i) {
        if (piece.texts[i] && source.TagOffset(kFlankTextTags[i]) < 0)
            RaiseUnknownType(std::string{kFlankTextTags[i]}, segmentRead);
    }
    for (std::size_t i = 0; i < kFlankArrayTagCount; ++i) {
        if (piece.arrays[i] && source.TagOffset(kFlankArrayTags[i]) < 0)
            RaiseUnknownType(std::string{kFlankArrayTags[i]}, segmentRead);
    }
    tags.Set("qs", AuxTagValue{*piece.queryStart});
    tags.Set("qe", AuxTagValue{*piece.queryEnd});

    // A fresh unmapped record: the piece's bases are in native orientation, as the payload holds them.
    BAM::BamRecord record{segmentRead.Header()};
    BAM::RawBamRecord& raw = record.Raw();
    const std::vector<uint8_t> aux = tags.Block();
    // Room once for the name with its padding, the packed bases, their qualities and the tags.
    BAM::internal::ReserveRecordData(*raw.HtslibRecord(),
                                     source.NameView().size() + 4 + (bases.size() + 1) / 2 + bases.size() + aux.size());
    raw.SetName(source.NameView());
    raw.SetSequenceAndQualities(bases, qualities);
    raw.SetAuxBlock(aux);
    return record;
}

}  // namespace Veskor::Deconcat
