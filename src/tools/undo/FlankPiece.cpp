#include "src/tools/undo/FlankPiece.h"

#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

#include "bam/record/RecordTag.h"
#include "core/utility/Alarm.h"
#include "src/tools/undo/PerReadBaseTags.h"

namespace Veskor::Deconcat {
namespace {

using BAM::AuxTagValue;
using nlohmann::json;

[[noreturn]] void Malformed(const BAM::BamRecord& segmentRead, const std::string& problem)
{
    throw std::runtime_error{
        "[vkbam] BAM record ERROR: malformed flank piece in segment read's supplemental tag "
        "(ds): " +
        problem + "\n  read: " + segmentRead.Raw().Name()};
}

int32_t Position(const json& piece, const char* key, const BAM::BamRecord& segmentRead)
{
    const auto it = piece.find(key);
    if (it == piece.end()) Malformed(segmentRead, std::string{"no \""} + key + "\"");
    if (!it->is_number_integer()) Malformed(segmentRead, std::string{"\""} + key + "\" is not an integer");
    const int64_t value = it->get<int64_t>();
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        Malformed(segmentRead, std::string{"\""} + key + "\" is out of range");
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        Malformed(segmentRead, std::string{"\""} + key + "\" is out of range");
    return static_cast<int32_t>(value);
}

const std::string& Text(const json& piece, const char* key, const BAM::BamRecord& segmentRead)
{
    static const std::string empty;
    const auto it = piece.find(key);
    if (it == piece.end()) return empty;
    if (!it->is_string()) Malformed(segmentRead, std::string{"\""} + key + "\" is not a string");
    return it->get_ref<const std::string&>();
}

template <typename E>
std::vector<E> IntegerArray(const json& member, const std::string& tag, const BAM::BamRecord& segmentRead)
{
    if (!member.is_array()) Malformed(segmentRead, "\"" + tag + "\" is not an array");
    std::vector<E> values;
    values.reserve(member.size());
    for (const json& element : member) {
        if (!element.is_number_integer())
            Malformed(segmentRead, "\"" + tag + "\" holds a value that is not an integer");
        // Integral conversion keeps the low-order bits, as split stored every element as a signed
        // 32-bit number.
        values.push_back(static_cast<E>(element.is_number_unsigned() ? static_cast<int64_t>(element.get<uint64_t>())
                                                                     : element.get<int64_t>()));
    }
    return values;
}

// The member's value, or an empty one, of the kind the segment read holds the tag as.
AuxTagValue ConvertedLike(const AuxTagValue& own, const json* member, const std::string& tag,
                          const BAM::BamRecord& segmentRead)
{
    return std::visit(
        [&](const auto& ownValue) -> AuxTagValue {
            using V = std::decay_t<decltype(ownValue)>;
            if constexpr (std::is_same_v<V, std::string>) {
                if (member == nullptr) return AuxTagValue{std::string{}};
                if (!member->is_string()) Malformed(segmentRead, "\"" + tag + "\" is not a string");
                return AuxTagValue{member->get<std::string>()};
            } else if constexpr (BAM::IsIntegerArray<V>::value) {
                if (member == nullptr) return AuxTagValue{V{}};
                return AuxTagValue{IntegerArray<typename V::value_type>(*member, tag, segmentRead)};
            } else {
                if (member == nullptr) return segmentRead.Raw().TagValue(tag);
                throw Utility::AlarmException{
                    "src/tools/undo/StitchRecords",
                    "JsonSegmentToBamRecord",
                    83,
                    "Unknown type in tags: '" + tag + "' of read '" + segmentRead.Raw().Name() + "'",
                    "FATAL",
                    "",
                    ""};
            }
        },
        own.Value());
}

// An empty value of the kind a tag is stored as, read from its type letters instead of decoding
// the segment read's whole per-base array; the empty value for kinds a piece cannot hold.
AuxTagValue EmptyOfStoredKind(std::span<const uint8_t> block, std::size_t typeAt)
{
    if (block[typeAt] == 'Z') return AuxTagValue{std::string{}};
    if (block[typeAt] != 'B') return AuxTagValue{};
    switch (block[typeAt + 1]) {
        case 'c': return AuxTagValue{std::vector<int8_t>{}};
        case 'C': return AuxTagValue{std::vector<uint8_t>{}};
        case 's': return AuxTagValue{std::vector<int16_t>{}};
        case 'S': return AuxTagValue{std::vector<uint16_t>{}};
        case 'i': return AuxTagValue{std::vector<int32_t>{}};
        case 'I': return AuxTagValue{std::vector<uint32_t>{}};
        default: return AuxTagValue{};
    }
}

}  // namespace

BAM::BamRecord JsonSegmentToBamRecord(const json& piece, const BAM::BamRecord& segmentRead)
{
    if (!piece.is_object())
        Malformed(segmentRead, std::string{"a piece is a "} + piece.type_name() + ", not an object");
    const int32_t queryStart = Position(piece, "qs", segmentRead);
    const int32_t queryEnd = Position(piece, "qe", segmentRead);
    const std::string& qualities = Text(piece, "qual", segmentRead);
    const std::string& bases = Text(piece, "seq", segmentRead);

    // The piece's tags are written as one block: editing them one by one would move the segment
    // read's long per-base tags once per tag.
    const BAM::RawBamRecord& source = segmentRead.Raw();
    const auto& table = PerReadBaseTagTable();
    const auto block = source.AuxBlock();
    BAM::AuxTagMap tags;
    for (const BAM::TagIndexEntry& entry : source.TagIndex()) {
        const auto at = static_cast<std::size_t>(entry.offset);
        const std::string name{static_cast<char>(block[at - 2]), static_cast<char>(block[at - 1])};
        if (name == "ds" || IsPerPulseTag(name)) continue;
        if (table.find(name) != table.end()) {
            const auto member = piece.find(name);
            tags[name] = ConvertedLike(EmptyOfStoredKind(block, at), member == piece.end() ? nullptr : &*member, name,
                                       segmentRead);
        } else {
            tags[name] = source.TagValue(name);
        }
    }
    for (const auto& [name, joined] : table) {
        const auto member = piece.find(name);
        if (member != piece.end() && source.TagOffset(name) < 0)
            ConvertedLike(AuxTagValue{}, &*member, name, segmentRead);
    }
    tags["qs"] = AuxTagValue{queryStart};
    tags["qe"] = AuxTagValue{queryEnd};

    // A fresh unmapped record: the piece's bases are in native orientation, as the payload holds them.
    BAM::BamRecord record{segmentRead.Header()};
    BAM::RawBamRecord& raw = record.Raw();
    raw.SetName(source.Name());
    raw.SetSequenceAndQualities(bases, qualities);
    raw.SetTags(tags);
    return record;
}

}  // namespace Veskor::Deconcat
