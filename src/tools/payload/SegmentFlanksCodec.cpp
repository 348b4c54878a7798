/*
 * Encodes and decodes the flank payload a segment read carries in its ds tag: a MessagePack map
 * whose left and right members hold nil or an array of piece maps. The encoder writes the fixed
 * opening, then LeftSide, the left pieces, RightSide and the right pieces, in that order, with
 * each piece's keys in kPieceKeys order and empty texts and arrays left out. The decoder walks the
 * same shape, skipping members it does not know and letting a repeated side replace the earlier
 * one. It turns every MessagePack error into one runtime_error naming the read. Both sides share
 * kPieceKeys, the sorted table of every key a piece may hold.
 */
#include "src/tools/payload/SegmentFlanksCodec.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <stdexcept>
#include <string>

#include "bam/header/BamErrors.h"
#include "bam/record/AuxFieldScan.h"
#include "core/data/MessagePack.h"
#include "core/utility/ErrorText.h"

namespace Veskor::Deconcat {
namespace {

using Data::MessagePackKind;
using Data::MessagePackReader;
using Data::MessagePackWriter;

// The keys of a piece object in ascending byte order, the order of a JSON object's members, each
// with where its value comes from: an index into the text or array tags, or one of the others.
enum class PieceField
{
    TEXT_TAG,
    ARRAY_TAG,
    LABEL,
    SEQ,
    QUAL,
    QS,
    QE
};

// One entry of the key table: the key's text, its PieceField, and for the two tag kinds the slot
// in kFlankTextTags or kFlankArrayTags it stands for; index stays 0 for the piece's own members.
struct PieceKey
{
    std::string_view name;
    PieceField field;
    std::size_t index = 0;
};

// Every key of a piece object: the carried tags and the piece's own members, sorted.
constexpr auto SortedPieceKeys()
{
    // One per carried tag, plus five for label, seq, qual, qs and qe.
    constexpr std::size_t count = kFlankTextTagCount + kFlankArrayTagCount + 5;
    std::array<PieceKey, count> keys{};
    std::size_t i = 0;
    for (std::size_t t = 0; t < kFlankTextTagCount; ++t) keys[i++] = {kFlankTextTags[t], PieceField::TEXT_TAG, t};
    for (std::size_t a = 0; a < kFlankArrayTagCount; ++a) keys[i++] = {kFlankArrayTags[a], PieceField::ARRAY_TAG, a};
    keys[i++] = {"label", PieceField::LABEL};
    keys[i++] = {"seq", PieceField::SEQ};
    keys[i++] = {"qual", PieceField::QUAL};
    keys[i++] = {"qs", PieceField::QS};
    keys[i++] = {"qe", PieceField::QE};
    // std::sort is constexpr from C++20, so the table is sorted at compile time; string_view's <
    // compares bytes, giving "label" < "qe" < "qs" < "qual" < "seq".
    std::sort(keys.begin(), keys.end(), [](const PieceKey& a, const PieceKey& b) { return a.name < b.name; });
    return keys;
}

// Built once at compile time; the encoder walks it in order and the decoder searches it.
constexpr auto kPieceKeys = SortedPieceKeys();

// The encoder writes the keys in this order: JSON objects hold their members in ascending byte
// order of the keys, and each key may come once only.
constexpr bool KeysAscendAndCoverEveryTag()
{
    // Strict < also proves that no key name appears twice.
    for (std::size_t i = 1; i < std::size(kPieceKeys); ++i) {
        if (!(kPieceKeys[i - 1].name < kPieceKeys[i].name)) return false;
    }
    for (const PieceKey& key : kPieceKeys) {
        if (key.field == PieceField::TEXT_TAG && key.index >= kFlankTextTagCount) return false;
        if (key.field == PieceField::ARRAY_TAG && key.index >= kFlankArrayTagCount) return false;
    }
    return std::size(kPieceKeys) == kFlankTextTagCount + kFlankArrayTagCount + 5;
}
static_assert(KeysAscendAndCoverEveryTag(), "piece keys must be every key once, in ascending byte order");

// The key of that name; nullptr for another name. Most keys are tag names of two letters,
// compared as numbers: a piece holds a dozen keys, and a payload a piece per flank.
const PieceKey* FindPieceKey(std::string_view name)
{
    // Names of any other length, such as "label" or "seq", are compared as text.
    if (name.size() != 2) {
        for (const PieceKey& key : kPieceKeys) {
            if (key.name == name) return &key;
        }
        return nullptr;
    }
    // TagCode turns a two-letter name into one 16-bit number, so each entry costs one integer
    // compare; "qe" and "qs" take this path too.
    const uint16_t code = BAM::internal::TagCode(name);
    for (const PieceKey& key : kPieceKeys) {
        if (key.name.size() == 2 && BAM::internal::TagCode(key.name) == code) return &key;
    }
    return nullptr;
}

// The bytes that open every payload, up to the left side's value and ending in the key "left";
// RightSide appends kRightKey after the left pieces.
constexpr uint8_t kPayloadStart[] = {0x82, 0xa4, 'l', 'e', 'f', 't'};
constexpr uint8_t kRightKey[] = {0xa5, 'r', 'i', 'g', 'h', 't'};

// An empty text or array counts as absent: Piece neither counts nor writes it, so decoding gives
// no value there rather than an empty one.
bool Written(const std::optional<std::string_view>& text) { return text && !text->empty(); }
bool Written(const std::optional<std::vector<int32_t>>& array) { return array && !array->empty(); }

// A payload nests four containers deep (object, array, object, array); what lies in members of
// other names may go deeper, up to this, as the JSON tree undo once built allowed.
constexpr std::size_t kNestingLimit = 8;

}  // namespace

// assign drops whatever out_ held, so each LeftSide starts a new payload in the same buffer. Zero
// pieces write nil, not an empty array.
void SegmentFlanksEncoder::LeftSide(std::size_t pieces)
{
    out_.assign(std::begin(kPayloadStart), std::end(kPayloadStart));
    MessagePackWriter out{out_};
    pieces == 0 ? out.Nil() : out.ArrayHeader(pieces);
}

// Must come after the last left piece: appends the right key and the right side's nil or array
// header.
void SegmentFlanksEncoder::RightSide(std::size_t pieces)
{
    out_.insert(out_.end(), std::begin(kRightKey), std::end(kRightKey));
    MessagePackWriter out{out_};
    pieces == 0 ? out.Nil() : out.ArrayHeader(pieces);
}

// The map header states the member count before any member, so the members are counted first with
// the same tests the loop uses; label is always written, hence the 1.
void SegmentFlanksEncoder::Piece(const FlankPieceFields& piece)
{
    std::size_t entries =
        1 + Written(piece.bases) + Written(piece.qualities) + piece.queryStart.has_value() + piece.queryEnd.has_value();
    for (const auto& text : piece.texts) entries += Written(text);
    for (const auto& array : piece.arrays) entries += Written(array);

    MessagePackWriter out{out_};
    out.MapHeader(entries);
    // Walking kPieceKeys writes members in ascending key order, whatever order the fields have in
    // FlankPieceFields.
    for (const PieceKey& key : kPieceKeys) {
        switch (key.field) {
            case PieceField::TEXT_TAG:
                if (!Written(piece.texts[key.index])) break;
                out.Text(key.name);
                out.Text(*piece.texts[key.index]);
                break;
            case PieceField::ARRAY_TAG:
                if (!Written(piece.arrays[key.index])) break;
                out.Text(key.name);
                out.ArrayHeader(piece.arrays[key.index]->size());
                for (const int32_t value : *piece.arrays[key.index]) out.Integer(value);
                break;
            case PieceField::LABEL:
                out.Text(key.name);
                out.Text(piece.label);
                break;
            case PieceField::SEQ:
                if (!Written(piece.bases)) break;
                out.Text(key.name);
                out.Text(*piece.bases);
                break;
            case PieceField::QUAL:
                if (!Written(piece.qualities)) break;
                out.Text(key.name);
                out.Text(*piece.qualities);
                break;
            case PieceField::QS:
                if (!piece.queryStart) break;
                out.Text(key.name);
                out.Integer(*piece.queryStart);
                break;
            case PieceField::QE:
                if (!piece.queryEnd) break;
                out.Text(key.name);
                out.Integer(*piece.queryEnd);
                break;
        }
    }
}

// Lays out the left pieces, then the right ones, in one buffer; the decoder loops over map
// members, so it would also accept the sides the other way round.
std::vector<uint8_t> EncodeSegmentFlanks(std::span<const FlankPieceFields> left,
                                         std::span<const FlankPieceFields> right)
{
    std::vector<uint8_t> bytes;
    SegmentFlanksEncoder encoder{bytes};
    encoder.LeftSide(left.size());
    for (const FlankPieceFields& piece : left) encoder.Piece(piece);
    encoder.RightSide(right.size());
    for (const FlankPieceFields& piece : right) encoder.Piece(piece);
    return bytes;
}

namespace {

// Reads one payload; every problem is an error naming the read.
class SegmentFlanksDecoder
{
public:
    // Holds the bytes and the read name as views, so both must outlive the decoder;
    // DecodeSegmentFlanks decodes at once.
    SegmentFlanksDecoder(std::span<const uint8_t> bytes, std::string_view readName)
        : reader_{bytes}
        , readName_{readName}
    {}

    // MessagePackError from anywhere below is rewrapped here so the message names ds and the read;
    // the runtime_error thrown by Fail is not caught and passes through unchanged.
    SegmentFlanks Decode()
    {
        SegmentFlanks payload;
        try {
            Payload(payload);
            if (!reader_.AtEnd()) {
                // Position is zero-based, hence + 1: bytes left after a 10-byte payload are
                // reported at byte 11.
                throw Data::MessagePackError{"expected end of input at byte " + std::to_string(reader_.Position() + 1)};
            }
        } catch (const Data::MessagePackError& e) {
            Fail(
                Utility::ErrorText::Headless("could not decode segment read's supplemental tag (ds)").Reason(e.what()));
        }
        return payload;
    }

private:
    // Every error leaves as a runtime_error with the BAM record category and the read's name.
    [[noreturn]] void Fail(const std::string& problem) const
    {
        throw std::runtime_error{Utility::ErrorText{BAM::BamErrors::BamRecord, problem}.Read(std::string{readName_})};
    }

    [[noreturn]] void Malformed(const std::string& problem) const
    {
        Fail("malformed flank piece in segment read's supplemental tag (ds): " + problem);
    }

    static std::string Quoted(std::string_view key)
    {
        std::string text{"\""};
        text.append(key);
        text.push_back('"');
        return text;
    }

    void Payload(SegmentFlanks& payload)
    {
        const MessagePackKind kind = reader_.Peek();
        // A nil payload leaves both sides empty.
        if (kind == MessagePackKind::NIL) {
            reader_.Nil();
            return;
        }
        if (kind != MessagePackKind::MAP) {
            Fail("segment read's supplemental tag (ds) holds JSON of type " + std::string{JsonTypeName(kind)} +
                 ", not a flank payload");
        }
        // Members other than left and right are skipped whole, with up to kNestingLimit - 1 levels
        // below this map.
        for (std::size_t members = reader_.MapHeader(); members > 0; --members) {
            const std::string_view key = Key();
            if (key == "left") {
                Side(key, payload.left);
            } else if (key == "right") {
                Side(key, payload.right);
            } else {
                reader_.Skip(kNestingLimit - 1);
            }
        }
    }

    // This throws MessagePackError, not through Fail, so Decode wraps it like any reader error.
    std::string_view Key()
    {
        if (reader_.Peek() != MessagePackKind::TEXT) {
            throw Data::MessagePackError{"a map key is not a text at byte " + std::to_string(reader_.Position() + 1)};
        }
        return reader_.Text();
    }

    // Duplicate keys: the last one counts, as in a JSON object.
    void Side(std::string_view side, std::vector<FlankPieceFields>& pieces)
    {
        pieces.clear();
        const MessagePackKind kind = reader_.Peek();
        // nil stands for no pieces, as LeftSide and RightSide write for zero.
        if (kind == MessagePackKind::NIL) {
            reader_.Nil();
            return;
        }
        if (kind != MessagePackKind::ARRAY) {
            Fail("segment read's supplemental tag (ds) holds " + Quoted(side) + " as JSON of type " +
                 std::string{JsonTypeName(kind)} + ", not a list of pieces");
        }
        const std::size_t count = reader_.ArrayHeader();
        // Every piece takes at least one byte: no room is made for more than the bytes could hold.
        pieces.reserve(std::min(count, reader_.Remaining()));
        // Each piece is filled in place, in a default-constructed slot.
        for (std::size_t i = 0; i < count; ++i) Piece(pieces.emplace_back());
    }

    void Piece(FlankPieceFields& piece)
    {
        const MessagePackKind kind = reader_.Peek();
        if (kind != MessagePackKind::MAP)
            Malformed("a piece is a " + std::string{JsonTypeName(kind)} + ", not an object");
        // A piece sits three containers deep (payload map, side array, piece map), so unknown
        // members are skipped with kNestingLimit - 3 levels to spare.
        for (std::size_t members = reader_.MapHeader(); members > 0; --members) {
            const std::string_view key = Key();
            const PieceKey* found = FindPieceKey(key);
            if (found == nullptr) {
                reader_.Skip(kNestingLimit - 3);
                continue;
            }
            switch (found->field) {
                case PieceField::TEXT_TAG: piece.texts[found->index] = Text(key); break;
                // emplace() replaces any earlier array for the same tag with an empty one before
                // it is filled, so a repeated key keeps only its last values.
                case PieceField::ARRAY_TAG: IntegerArray(key, piece.arrays[found->index].emplace()); break;
                case PieceField::LABEL:
                    // Only split reads labels; undo passes over one of another kind.
                    if (reader_.Peek() == MessagePackKind::TEXT) {
                        piece.label = reader_.Text();
                    } else {
                        reader_.Skip(kNestingLimit - 3);
                    }
                    break;
                case PieceField::SEQ: piece.bases = Text(key); break;
                case PieceField::QUAL: piece.qualities = Text(key); break;
                // qs and qe must fit in int32_t; a larger value is an error, not truncated.
                case PieceField::QS: piece.queryStart = Position(key); break;
                case PieceField::QE: piece.queryEnd = Position(key); break;
            }
        }
    }

    std::string_view Text(std::string_view key)
    {
        if (reader_.Peek() != MessagePackKind::TEXT) Malformed(Quoted(key) + " is not a string");
        return reader_.Text();
    }

    int32_t Position(std::string_view key)
    {
        if (reader_.Peek() != MessagePackKind::INTEGER) Malformed(Quoted(key) + " is not an integer");
        const Data::MessagePackInteger value = reader_.Integer();
        if (!value.FitsInt32()) Malformed(Quoted(key) + " is out of range");
        return value.LowBits32();
    }

    void IntegerArray(std::string_view key, std::vector<int32_t>& values)
    {
        if (reader_.Peek() != MessagePackKind::ARRAY) Malformed(Quoted(key) + " is not an array");
        const std::size_t count = reader_.ArrayHeader();
        // IntegersLow32 reports how many integers it read; a shortfall means a non-integer value
        // or the end of the bytes, and the Peek below tells these apart.
        if (reader_.IntegersLow32(count, values) < count) {
            (void)reader_.Peek();  // throws at the end of the bytes and for an unused type byte
            Malformed(Quoted(key) + " holds a value that is not an integer");
        }
    }

    MessagePackReader reader_;
    std::string_view readName_;
};

}  // namespace

// A fresh decoder per call, so nothing carries over from one read's payload to the next.
SegmentFlanks DecodeSegmentFlanks(std::span<const uint8_t> bytes, std::string_view readName)
{
    return SegmentFlanksDecoder{bytes, readName}.Decode();
}

}  // namespace Veskor::Deconcat
