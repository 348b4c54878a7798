#include "src/tools/undo/PerReadBaseTags.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "bam/record/StitchAppendVector.h"
#include "core/utility/Alarm.h"

namespace Veskor::Deconcat {
namespace {

using BAM::AuxTagValue;
using BAM::BamRecord;

// Per-read tags of segment reads: the caller removes them from the stitched read.
bool IsSegmentReadTag(std::string_view name)
{
    return name == "qs" || name == "qe" || name == "di" || name == "dl" || name == "dr" || name == "ds";
}

[[noreturn]] void ThrowUnsupported(const char* function, int line, const std::string& tag, const BamRecord& piece)
{
    throw Utility::AlarmException{"src/tools/undo/StitchRecords", function, line,
                                  "Unsupported per-read-base tag type in tags: '" + tag + "' of read '" +
                                      piece.Raw().Name() + "'",
                                  "FATAL", "", ""};
}

template <typename T>
struct IsIntegerArray : std::false_type
{};
template <typename E>
struct IsIntegerArray<std::vector<E>> : std::bool_constant<std::is_integral_v<E>>
{};

// Appends the pieces' arrays, decoded once each, in `order`, converted to Out.
template <typename Out>
void JoinArrays(BamRecord& stitched, const std::vector<BamRecord>& pieces, const std::string& tag, bool backToFront)
{
    std::vector<AuxTagValue> values;
    values.reserve(pieces.size());
    std::size_t total = 0;
    for (const BamRecord& piece : pieces) {
        AuxTagValue value = piece.Raw().TagValue(tag);
        const std::size_t count = std::visit(
            [&](const auto& array) -> std::size_t {
                if constexpr (IsIntegerArray<std::decay_t<decltype(array)>>::value) {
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
        if (auto* same = value.GetIf<std::vector<Out>>()) {
            BAM::internal::AppendVector(joined, std::move(*same));
            return;
        }
        std::visit(
            [&joined](const auto& array) {
                if constexpr (IsIntegerArray<std::decay_t<decltype(array)>>::value) {
                    for (const auto element : array) joined.push_back(static_cast<Out>(element));
                }
            },
            value.Value());
    };
    if (backToFront) {
        for (auto it = values.rbegin(); it != values.rend(); ++it) append(*it);
    } else {
        for (auto& value : values) append(value);
    }

    BAM::RawBamRecord& raw = stitched.Raw();
    AuxTagValue result{std::move(joined)};
    if (raw.TagOffset(tag) >= 0) {
        raw.EditTag(tag, result);
    } else {
        raw.AddTag(tag, result);
    }
}

}  // namespace

const tsl::robin_map<std::string, bool>& PerReadBaseTagTable()
{
    static const tsl::robin_map<std::string, bool> table{
        {"dq", false}, {"dt", false}, {"iq", false}, {"mq", false}, {"sq", false}, {"st", false},
        {"pw", false}, {"ip", false}, {"fi", true},  {"fp", true},  {"ri", true},  {"rp", true},
        {"Mm", false}, {"Ml", false}, {"MM", false}, {"ML", false},
    };
    return table;
}

void StitchPerReadBaseTag(BamRecord& stitched, const std::vector<BamRecord>& sortedPieces, const std::string& tag)
{
    const BamRecord& first = sortedPieces.front();
    const bool backToFront = tag == "ri" || tag == "rp";
    switch (first.Raw().TagValue(tag).Index()) {
        case 9: return JoinArrays<int8_t>(stitched, sortedPieces, tag, backToFront);
        case 10: return JoinArrays<uint8_t>(stitched, sortedPieces, tag, backToFront);
        case 11: return JoinArrays<int16_t>(stitched, sortedPieces, tag, backToFront);
        case 12: return JoinArrays<uint16_t>(stitched, sortedPieces, tag, backToFront);
        case 13: return JoinArrays<int32_t>(stitched, sortedPieces, tag, backToFront);
        case 14: return JoinArrays<uint32_t>(stitched, sortedPieces, tag, backToFront);
        default: ThrowUnsupported("StitchPerReadBaseTag", 228, tag, first);
    }
}

void StitchTags(BamRecord& stitched, const std::vector<BamRecord>& sortedPieces)
{
    const BAM::RawBamRecord& first = sortedPieces.front().Raw();
    const auto& table = PerReadBaseTagTable();
    const auto block = first.AuxBlock();
    // Names first: setting tags on the stitched record never changes the piece, but the names are
    // read from its stored bytes in name order, as the tag map would give them.
    std::vector<std::string> names;
    names.reserve(first.TagIndex().size());
    for (const BAM::TagIndexEntry& entry : first.TagIndex()) {
        const auto at = static_cast<std::size_t>(entry.offset);
        names.push_back({static_cast<char>(block[at - 2]), static_cast<char>(block[at - 1])});
    }
    std::sort(names.begin(), names.end());

    BAM::RawBamRecord& raw = stitched.Raw();
    for (const std::string& name : names) {
        if (IsSegmentReadTag(name)) continue;
        const auto it = table.find(name);
        if (it == table.end()) {
            const AuxTagValue value = first.TagValue(name);
            if (raw.TagOffset(name) >= 0) {
                raw.EditTag(name, value);
            } else {
                raw.AddTag(name, value);
            }
        } else if (it->second) {
            StitchPerReadBaseTag(stitched, sortedPieces, name);
        }
    }
}

}  // namespace Veskor::Deconcat
