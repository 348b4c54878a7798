/*
 * Rebuilds the aux tags of a record stitched from sorted pieces. StitchTags walks the first
 * piece's fields to find its per-read tags and the table's joined per-base tags, then writes one
 * new block. The block holds the stitched record's own fields that are neither replaced nor
 * dropped, then the first piece's per-read fields, then each joined array, and "RG" last. A joined
 * array is copied from the pieces' stored bytes when every piece holds it with one integer subtype
 * (AppendJoinedAsStored). Otherwise JoinedValue and JoinArrays decode it, convert it to the first
 * piece's element type and re-encode it.
 */
#include "src/tools/undo/PerReadBaseTags.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "bam/header/BamErrors.h"
#include "bam/record/AuxFieldScan.h"
#include "bam/record/AuxTagCodec.h"
#include "bam/record/ClipTagBlock.h"
#include "bam/record/PerBaseTag.h"
#include "bam/record/StitchAppendVector.h"
#include "core/utility/Alarm.h"
#include "core/utility/StringUtils.h"
#include "src/tools/payload/SplitTags.h"

namespace Veskor::Deconcat {
namespace {

using BAM::AuxTagValue;
using BAM::BamRecord;

// Per-read tags of segment reads: the caller removes them from the stitched read.
bool IsSegmentReadTag(std::string_view name) { return name == "qs" || name == "qe" || IsSplitTag(name); }

// Raised by both join paths for a tag value that is not an integer array, naming the tag and the
// read whose value failed.
[[noreturn]] void ThrowUnsupported(const char* function, int line, const std::string& tag, const BamRecord& piece)
{
    throw Utility::AlarmException{"src/tools/undo/StitchRecords",
                                  function,
                                  line,
                                  "Unsupported per-read-base tag type in tags: '" + Utility::EscapedText(tag) +
                                      "' of read '" + Utility::EscapedText(piece.Raw().Name()) + "'",
                                  "FATAL",
                                  "",
                                  ""};
}

// The pieces' arrays, decoded once each, joined in piece order (or back to front) and converted to Out.
template <typename Out>
AuxTagValue JoinArrays(const std::vector<BamRecord>& pieces, const std::string& tag, bool backToFront)
{
    // Every piece's value is decoded first so that the total element count is known before the
    // joined vector is sized; a non-array value stops here.
    std::vector<AuxTagValue> values;
    values.reserve(pieces.size());
    std::size_t total = 0;
    for (const BamRecord& piece : pieces) {
        AuxTagValue value = piece.Raw().TagValue(tag);
        const std::size_t count = std::visit(
            [&](const auto& array) -> std::size_t {
                if constexpr (BAM::IsIntegerArray<std::decay_t<decltype(array)>>::value) {
                    return array.size();
                } else {
                    ThrowUnsupported("operator()", 192, tag, piece);
                }
            },
            value.Value());
        total += count;
        values.push_back(std::move(value));
    }

    // Room for what the pieces hold, never for a span read from their tags.
    std::vector<Out> joined;
    joined.reserve(total);
    const auto append = [&joined](AuxTagValue& value) {
        // A piece already of element type Out is moved in whole rather than element by element.
        if (auto* same = value.GetIf<std::vector<Out>>()) {
            BAM::internal::AppendVector(joined, std::move(*same));
            return;
        }
        std::visit(
            [&joined](const auto& array) {
                if constexpr (BAM::IsIntegerArray<std::decay_t<decltype(array)>>::value) {
                    for (const auto element : array) joined.push_back(static_cast<Out>(element));
                }
            },
            value.Value());
    };
    // For a reversed tag the last piece's array comes first: with pieces A holding [1,2] and B
    // holding [3], the result is [3,1,2].
    if (backToFront) {
        for (auto it = values.rbegin(); it != values.rend(); ++it) append(*it);
    } else {
        for (auto& value : values) append(value);
    }
    return AuxTagValue{std::move(joined)};
}

AuxTagValue JoinedValue(const std::vector<BamRecord>& sortedPieces, const std::string& tag)
{
    const BamRecord& first = sortedPieces.front();
    const BAM::PerBaseTag* row = BAM::FindPerBaseTag(tag);
    // Only tags the per-base table marks reversed are joined back to front; a tag the table does
    // not list is joined in piece order.
    const bool backToFront = row != nullptr && row->reversed;
    // The joined array takes the element type of the first piece's.
    return std::visit(
        [&](const auto& array) -> AuxTagValue {
            using V = std::decay_t<decltype(array)>;
            if constexpr (BAM::IsIntegerArray<V>::value) {
                // The first piece's element type fixes Out: when it holds uint8_t values, a later
                // piece holding uint16_t values is converted down to uint8_t.
                return JoinArrays<typename V::value_type>(sortedPieces, tag, backToFront);
            } else {
                ThrowUnsupported("StitchPerReadBaseTag", 228, tag, first);
            }
        },
        first.Raw().TagValue(tag).Value());
}

// Appends the field JoinedValue gives for `tag`, joined straight from the pieces' stored elements,
// when every piece stores it as an integer array of one subtype: the common case, which spares
// decoding, converting and encoding every element. False, with `block` as it was, otherwise.
bool AppendJoinedAsStored(const std::vector<BamRecord>& pieces, const std::string& tag, bool backToFront,
                          std::vector<BAM::internal::ArrayView>& arrays, std::vector<uint8_t>& block)
{
    arrays.clear();
    std::size_t total = 0;
    for (const BamRecord& piece : pieces) {
        const int32_t offset = piece.Raw().TagOffset(tag);
        // A piece without the tag, or whose field is not an integer array, sends the caller back
        // to JoinedValue.
        if (offset < 0) return false;
        const auto array = BAM::internal::ArrayOf(piece.Raw().AuxBlock().subspan(static_cast<std::size_t>(offset)));
        if (!array || !BAM::internal::IsIntegerSubtype(array->subtype)) return false;
        // Mixed subtypes, say one piece of uint8 and one of uint16, cannot be joined as raw bytes
        // and fall back to JoinedValue's conversion.
        if (!arrays.empty() && array->subtype != arrays.front().subtype) return false;
        total += array->count;
        arrays.push_back(*array);
    }
    // The array header holds the count in 32 bits, so a larger total goes to JoinedValue instead.
    if (total > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return false;
    // Nothing is written before every piece has passed its checks, so a false return leaves block
    // as it was.
    if (backToFront) std::reverse(arrays.begin(), arrays.end());
    const char subtype = arrays.front().subtype;
    const std::size_t width = BAM::internal::ArrayElementWidth(subtype);
    // 8 bytes of field header: two tag letters, 'B', the subtype and a 4-byte count; 300 uint16
    // elements need 8 + 600 bytes.
    block.reserve(block.size() + 8 + total * width);
    block.insert(block.end(), {static_cast<uint8_t>(tag[0]), static_cast<uint8_t>(tag[1]), 'B'});
    BAM::internal::AppendArrayHeader(block, subtype, total);
    for (const BAM::internal::ArrayView& array : arrays)
        block.insert(block.end(), array.data, array.data + array.count * width);
    return true;
}

// Tags a stitched read never carries: the segment-read tags and per-pulse data.
bool IsDropped(std::string_view name) { return IsSegmentReadTag(name) || IsPerPulseTag(name); }

}  // namespace

const tsl::robin_map<std::string, bool>& PerReadBaseTagTable()
{
    // Built once, on the first call; only tags counted per base are listed, and the bool is
    // whether their join rule is PIECES.
    static const tsl::robin_map<std::string, bool> table = [] {
        tsl::robin_map<std::string, bool> perBase;
        for (const BAM::PerBaseTag& tag : BAM::kPerBaseTags) {
            if (tag.unit == BAM::TagUnit::BASE) perBase.emplace(tag.name, tag.join == BAM::StitchJoin::PIECES);
        }
        return perBase;
    }();
    return table;
}

bool IsPerPulseTag(std::string_view name) { return BAM::IsPerPulseTag(name); }

void StitchPerReadBaseTag(BamRecord& stitched, const std::vector<BamRecord>& sortedPieces, const std::string& tag)
{
    const AuxTagValue joined = JoinedValue(sortedPieces, tag);
    BAM::RawBamRecord& raw = stitched.Raw();
    // EditTag for a tag the record already has and AddTag otherwise, so the record never holds the
    // tag twice.
    if (raw.TagOffset(tag) >= 0) {
        raw.EditTag(tag, joined);
    } else {
        raw.AddTag(tag, joined);
    }
}

void StitchTags(BamRecord& stitched, const std::vector<BamRecord>& sortedPieces)
{
    using BAM::internal::ForEachField;
    using BAM::internal::TagName;
    const auto& table = PerReadBaseTagTable();
    const auto firstBlock = sortedPieces.front().Raw().AuxBlock();
    const auto ownBlock = stitched.Raw().AuxBlock();
    constexpr uint16_t kReadGroup = BAM::internal::TagCode("RG");

    // The first piece's per-read tags replace the stitched record's, and its joined tags are joined.
    std::vector<std::pair<std::size_t, std::size_t>> firstFields;
    std::vector<uint16_t> firstCodes;
    std::vector<uint16_t> joinedCodes;
    ForEachField(firstBlock, BAM::BamErrors::BamRecord, [&](uint16_t code, std::size_t start, std::size_t end) {
        const std::string name = TagName(code);
        // Dropped tags are skipped before the table lookup, so a dropped tag is neither copied nor
        // joined even when the table lists it.
        if (IsDropped(name)) return true;
        const auto it = table.find(name);
        // A tag missing from the table is per-read, and its whole field is taken by byte range
        // from the first piece. A table tag flagged false is recorded nowhere, so the stitched
        // record's own copy of it stays.
        if (it == table.end()) {
            firstFields.emplace_back(start, end);
            firstCodes.push_back(code);
        } else if (it->second) {
            joinedCodes.push_back(code);
        }
        return true;
    });
    // Joined tags go in name order, as a block of a tag map holds them.
    std::sort(joinedCodes.begin(), joinedCodes.end());
    // The first piece may list a tag twice: unique keeps one joined field per tag, and the sorted
    // order is what lets isJoined binary-search.
    joinedCodes.erase(std::unique(joinedCodes.begin(), joinedCodes.end()), joinedCodes.end());
    const auto isJoined = [&joinedCodes](uint16_t code) {
        return std::binary_search(joinedCodes.begin(), joinedCodes.end(), code);
    };

    // One new block instead of an edit per tag, each of which would move the long per-base tags;
    // "RG" goes last, where the writer's edit of it moves nothing.
    std::vector<uint8_t> block;
    std::size_t pieceBytes = 0;
    for (const BamRecord& piece : sortedPieces) pieceBytes += piece.Raw().AuxBlock().size();
    block.reserve(ownBlock.size() + pieceBytes);
    std::span<const uint8_t> readGroup;
    ForEachField(ownBlock, BAM::BamErrors::BamRecord, [&](uint16_t code, std::size_t start, std::size_t end) {
        const std::string name = TagName(code);
        // The stitched record's own "RG" is held aside, and a first-piece "RG" found below
        // replaces it.
        if (code == kReadGroup) {
            readGroup = ownBlock.subspan(start, end - start);
        } else if (!IsDropped(name) && !isJoined(code) &&
                   std::find(firstCodes.begin(), firstCodes.end(), code) == firstCodes.end()) {
            block.insert(block.end(), ownBlock.begin() + static_cast<std::ptrdiff_t>(start),
                         ownBlock.begin() + static_cast<std::ptrdiff_t>(end));
        }
        return true;
    });
    for (const auto& [start, end] : firstFields) {
        if (BAM::internal::TagCodeAt(firstBlock, start) == kReadGroup) {
            readGroup = firstBlock.subspan(start, end - start);
        } else {
            block.insert(block.end(), firstBlock.begin() + static_cast<std::ptrdiff_t>(start),
                         firstBlock.begin() + static_cast<std::ptrdiff_t>(end));
        }
    }
    std::vector<BAM::internal::ArrayView> arrays;
    for (const uint16_t code : joinedCodes) {
        const std::string name = TagName(code);
        const BAM::PerBaseTag* row = BAM::FindPerBaseTag(code);
        // The byte copy is tried first; on false the block is unchanged and the field is built by
        // decoding instead.
        if (AppendJoinedAsStored(sortedPieces, name, row != nullptr && row->reversed, arrays, block)) continue;
        BAM::AuxTagCodec::AppendField(name, JoinedValue(sortedPieces, name), block);
    }
    // readGroup may view the old own block, so it is copied in before SetAuxBlock replaces that
    // block; with no "RG" on either side nothing is added.
    block.insert(block.end(), readGroup.begin(), readGroup.end());
    stitched.Raw().SetAuxBlock(block);
}

}  // namespace Veskor::Deconcat
