/*
 * Implements BamRecord's record-level accessors: read group and type lookup, values parsed from
 * the name, name rebuilding, aligned positions from the CIGAR, and scalar tags. Many values come
 * from a tag when one is present and otherwise from the "/"-separated name, read as movie, hole
 * number and a last "<start>_<end>" field. Type() falls back to name patterns when the read group
 * cannot be had, and QueryStart, QueryEnd, RebuildName and CalculateAlignedPositions all branch on
 * that type. Aligned positions are cached in alignedStart_ / alignedEnd_ with -1 meaning not
 * computed. Copies and moves carry that cache, and ResetDerivedData drops it along with the pulse
 * map.
 */
#include "bam/record/BamRecord.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <tuple>

#include <boost/numeric/conversion/converter_policies.hpp>

#include "bam/record/RecordError.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM {
namespace {

// Labels matched by text. "qs" and "qe" hold the query range that RebuildName writes back into
// non-CCS names.
constexpr std::string_view HOLE_NUMBER_TAG = "zm";
constexpr std::string_view QUERY_START_TAG = "qs";
constexpr std::string_view QUERY_END_TAG = "qe";

// The tag table's two-letter label for an id, used here to find the "RG" tag.
std::string_view Label(RecordTagId id) { return RecordTagTableEntry(id).label; }

}  // namespace

BamRecord::BamRecord() = default;

BamRecord::BamRecord(BamHeader header) : header_{std::move(header)} {}

BamRecord::BamRecord(RawBamRecord raw, BamHeader header) : raw_{std::move(raw)}, header_{std::move(header)} {}

BamRecord::BamRecord(const BamRecord& other)
    : raw_{other.raw_}
    , header_{other.header_}
    , alignedStart_{other.alignedStart_}
    , alignedEnd_{other.alignedEnd_}
{}

// The copy constructor never sets pulseToBase_. Assignment must drop this record's existing map,
// because that map was built from the raw contents being replaced.
BamRecord& BamRecord::operator=(const BamRecord& other)
{
    if (this == &other) return *this;
    raw_ = other.raw_;
    header_ = other.header_;
    alignedStart_ = other.alignedStart_;
    alignedEnd_ = other.alignedEnd_;
    pulseToBase_.reset();
    return *this;
}

// header_ is copied from an lvalue, not moved, so the source keeps a usable header and can be read
// into again.
BamRecord::BamRecord(BamRecord&& other) noexcept
    : raw_{std::move(other.raw_)}
    , header_{other.header_}
    , alignedStart_{other.alignedStart_}
    , alignedEnd_{other.alignedEnd_}
    , pulseToBase_{std::move(other.pulseToBase_)}
{
    // The pulse map was already moved out. This also puts the source's positions back to -1, so a
    // record read into it later does not get stale values.
    other.ResetDerivedData();
}

BamRecord& BamRecord::operator=(BamRecord&& other) noexcept
{
    if (this == &other) return *this;
    raw_ = std::move(other.raw_);
    header_ = other.header_;
    alignedStart_ = other.alignedStart_;
    alignedEnd_ = other.alignedEnd_;
    pulseToBase_ = std::move(other.pulseToBase_);
    other.ResetDerivedData();
    return *this;
}

BamRecord::~BamRecord() = default;

void BamRecord::SetHeader(BamHeader header) noexcept { header_ = std::move(header); }

void BamRecord::ResetDerivedData() noexcept
{
    ResetCachedPositions();
    pulseToBase_.reset();
}

ReadGroupRecord BamRecord::ReadGroup() const { return ReadGroupRef(); }

// Without "RG" text the empty id is looked up, so the header's rule for an unknown id decides
// whether this throws.
const ReadGroupRecord& BamRecord::ReadGroupRef() const
{
    const auto id = raw_.TagText(Label(RecordTagId::RG));
    return header_.ReadGroupRef(id ? std::string{*id} : std::string{});
}

RecordType BamRecord::Type() const
{
    try {
        return RecordTypeFromReadType(ReadGroupRef().ReadType());
    } catch (const std::exception&) {
        // Name rules, checked in this order: "transcript/5" gives TRANSCRIPT, "m1/5/0_100" (no
        // "ccs") gives UNKNOWN, "m1/5/ccs" or "m1/5/ccs/fwd" gives CCS, and "m1/5/ccs/0_100" gives
        // SEGMENT.
        const std::string name = raw_.Name();
        const std::string_view view{name};
        if (view.starts_with("transcript")) return RecordType::TRANSCRIPT;
        if (view.find("ccs") == std::string_view::npos) return RecordType::UNKNOWN;
        if (view.ends_with("ccs") || view.ends_with("fwd") || view.ends_with("rev")) return RecordType::CCS;
        return RecordType::SEGMENT;
    }
}

std::string BamRecord::MovieName() const
{
    // Reads the tag as a value rather than as text, so a non-text or empty "RG" falls through to
    // the name instead of throwing.
    const auto value = raw_.TagValue(Label(RecordTagId::RG));
    if (const auto* id = value.GetIf<std::string>(); id != nullptr && !id->empty())
        return header_.ReadGroupRef(*id).MovieName();
    const std::string name = raw_.Name();
    // For "m1/5/0_100" the movie is "m1".
    const auto fields = Utility::Split(name, '/');
    if (fields.empty()) internal::ThrowRecordError("has malformed name: '" + Utility::EscapedText(name) + "'");
    return fields.front();
}

int32_t BamRecord::HoleNumber() const
{
    // ToInt32 accepts any integer alternative that fits and throws for text, float or arrays.
    if (raw_.HasTag(HOLE_NUMBER_TAG)) return raw_.TagValue(HOLE_NUMBER_TAG).ToInt32();
    const std::string name = raw_.Name();
    const auto fields = Utility::Split(name, '/');
    if (fields.size() < 2) internal::ThrowRecordError("malformed record name: " + Utility::EscapedText(name));
    // For "m1/5/0_100" the hole number is 5. A stoi failure is reported as a record error naming
    // the field.
    try {
        return std::stoi(fields[1]);
    } catch (const std::exception&) {
        internal::ThrowRecordError("invalid hole number: '" + Utility::EscapedText(fields[1]) + "'");
    }
}

std::pair<int32_t, int32_t> BamRecord::PositionsFromName(const std::string& name)
{
    // Needs at least three fields, and the last must split on '_' into exactly two parts.
    // "m1/5/10_250" gives {10, 250}, while "m1/5/ccs" throws because its last field has no '_'.
    const auto fields = Utility::Split(name, '/');
    if (fields.size() < 3) internal::ThrowRecordError("malformed record name: " + Utility::EscapedText(name));
    const auto positions = Utility::Split(fields.back(), '_');
    if (positions.size() != 2) internal::ThrowRecordError("malformed record name: " + Utility::EscapedText(name));
    return {std::stoi(positions[0]), std::stoi(positions[1])};
}

namespace {

// A stored integer of a kind int32_t holds every value of, read in place; nothing for other kinds,
// which the caller converts as a tag value. Query positions are read for every sort comparison.
std::optional<int32_t> StoredInt32(std::span<const uint8_t> block, std::size_t typeAt)
{
    // The value bytes follow the one-byte type letter at typeAt. memcpy is used because values in
    // the aux block carry no alignment.
    const uint8_t* value = block.data() + typeAt + 1;
    switch (static_cast<char>(block[typeAt])) {
        case 'c': return static_cast<int8_t>(value[0]);
        case 'C': return value[0];
        case 's': {
            int16_t number = 0;
            std::memcpy(&number, value, sizeof number);
            return number;
        }
        case 'S': {
            uint16_t number = 0;
            std::memcpy(&number, value, sizeof number);
            return number;
        }
        case 'i': {
            int32_t number = 0;
            std::memcpy(&number, value, sizeof number);
            return number;
        }
        // Types such as 'I' (uint32) may not fit int32_t; the caller then goes through ToInt32,
        // which range-checks.
        default: return std::nullopt;
    }
}

int32_t QueryPosition(const BamRecord& record, std::string_view tag, bool start)
{
    const auto& raw = record.Raw();
    // A non-negative offset means the tag exists and points at its type letter.
    if (const int32_t offset = raw.TagOffset(tag); offset >= 0) {
        // The tag index guarantees the value's bytes.
        if (const auto stored = StoredInt32(raw.AuxBlock(), static_cast<std::size_t>(offset))) return *stored;
        return raw.TagValue(tag).ToInt32();
    }
    // Without the tag, the record type decides. Types that cannot be determined, and names that do
    // not parse, give 0. CCS and TRANSCRIPT throw because their names carry no range.
    RecordType type = RecordType::UNKNOWN;
    try {
        type = record.Type();
    } catch (const std::exception&) {
        return 0;
    }
    const std::string which = start ? "start" : "end";
    if (type == RecordType::CCS) internal::ThrowRecordError("no query " + which + " is available for CCS read type");
    if (type == RecordType::TRANSCRIPT)
        internal::ThrowRecordError("no query " + which + " is available for transcript read type");
    try {
        const auto positions = BamRecord::PositionsFromName(raw.Name());
        return start ? positions.first : positions.second;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

int32_t BamRecord::QueryStart() const { return QueryPosition(*this, QUERY_START_TAG, true); }

int32_t BamRecord::QueryEnd() const { return QueryPosition(*this, QUERY_END_TAG, false); }

// Example: a SEGMENT with movie "m1", "zm" 5, no "qs"/"qe" and old name "m1/5/ccs/fwd/0_100" is
// renamed "m1/5/ccs/fwd/0_100". A CCS record becomes "m1/5/ccs", and a TRANSCRIPT becomes
// "transcript/5". Without "zm" the hole is "?".
void BamRecord::RebuildName()
{
    const RecordType type = Type();
    const std::string hole = raw_.HasTag(HOLE_NUMBER_TAG) ? std::to_string(HoleNumber()) : "?";
    std::string name;
    if (type == RecordType::TRANSCRIPT) {
        name = "transcript/" + hole;
    } else {
        name = MovieName() + "/" + hole;
        if (type == RecordType::CCS || type == RecordType::SEGMENT) {
            name += "/ccs";
            const std::string oldName = raw_.Name();
            if (oldName.find("/fwd") != std::string::npos)
                name += "/fwd";
            else if (oldName.find("/rev") != std::string::npos)
                name += "/rev";
        }
        if (type != RecordType::CCS) {
            // A read may hold its query range in its name alone; the new name keeps it.
            std::optional<std::pair<int32_t, int32_t>> named;
            // The old name is parsed before SetName overwrites it, and only when a tag is missing.
            if (!raw_.HasTag(QUERY_START_TAG) || !raw_.HasTag(QUERY_END_TAG)) {
                try {
                    named = PositionsFromName(raw_.Name());
                } catch (const std::exception&) {
                    // None there either: "?".
                }
            }
            const auto position = [&](std::string_view tag, bool start) {
                if (raw_.HasTag(tag)) return std::to_string(start ? QueryStart() : QueryEnd());
                if (named) return std::to_string(start ? named->first : named->second);
                return std::string{"?"};
            };
            name += "/";
            name += position(QUERY_START_TAG, true);
            name += "_";
            name += position(QUERY_END_TAG, false);
        }
    }
    // The name is assigned only here, so a throw from Type, HoleNumber, MovieName or the query
    // lookups leaves the old name in place.
    raw_.SetName(name);
}

void BamRecord::SetReadGroupId(const std::string& id)
{
    // The name's movie part comes from the read group, so the tag is written first; MovieName then
    // sees the new id.
    raw_.CreateOrEditTag(RecordTagId::RG, AuxTagValue{id});
    RebuildName();
}

std::pair<int32_t, int32_t> BamRecord::CalculateAlignedPositions() const
{
    constexpr std::pair<int32_t, int32_t> unknown{-1, -1};
    if (!raw_.IsMapped()) return unknown;

    // Default query range is [0, length). Types that keep it in tags use "qs"/"qe" instead.
    const int32_t length = raw_.SequenceLength();
    int32_t queryStart = 0;
    int32_t queryEnd = length;
    if (QueryRangeInTags(Type())) {
        queryStart = QueryStart();
        queryEnd = QueryEnd();
        if (queryStart == -1 || queryEnd == -1) return unknown;
    }

    const bam1_t* record = raw_.HtslibRecord();
    const std::span<const uint32_t> cigar{bam_get_cigar(record), record->core.n_cigar};
    int64_t leading = 0;
    bool invalid = false;
    for (const uint32_t word : cigar) {
        // Standard BAM CIGAR word: low 4 bits are the operation, the upper 28 bits the length.
        const uint32_t op = word & 0xFu;
        if (op == BAM_CSOFT_CLIP) {
            leading += word >> 4;
        } else if (op == BAM_CHARD_CLIP) {
            // A hard clip is accepted before any soft clip. After a partial soft clip it makes the
            // result unknown.
            if (leading != 0 && leading != length) {
                invalid = true;
                break;
            }
        } else {
            break;
        }
    }
    int64_t end = length;
    for (auto it = cigar.rbegin(); it != cigar.rend(); ++it) {
        const uint32_t op = *it & 0xFu;
        if (op == BAM_CSOFT_CLIP) {
            end -= *it >> 4;
        } else if (op == BAM_CHARD_CLIP) {
            if (end != 0 && end != length) return unknown;
        } else {
            break;
        }
    }
    // When every base is soft-clipped from the end, or the length is 0, the trailing clip counts
    // as 0.
    if (end == 0) end = length;
    const int64_t trailing = length - end;
    if (invalid) return unknown;
    // The CIGAR is in genomic order, so on the reverse strand its leading clip trims the native
    // end. Example: length 100, qs 1000, qe 1100 and CIGAR 10S85M5S give (1010, 1095) forward and
    // (1005, 1090) reverse.
    if (!raw_.IsReverseStrand())
        return {static_cast<int32_t>(queryStart + leading), static_cast<int32_t>(queryEnd - trailing)};
    return {static_cast<int32_t>(queryStart + trailing), static_cast<int32_t>(queryEnd - leading)};
}

void BamRecord::ComputeAlignedPositions()
{
    // std::tie assigns only after the call returns, so a throw (e.g. QueryStart for a CCS without
    // "qs") leaves the cache at -1.
    alignedStart_ = -1;
    alignedEnd_ = -1;
    std::tie(alignedStart_, alignedEnd_) = CalculateAlignedPositions();
}

int32_t BamRecord::AlignedStart()
{
    // -1 stands for both "not computed" and "unknown", so an unmapped record is recomputed on each
    // call.
    if (alignedStart_ == -1) ComputeAlignedPositions();
    return alignedStart_;
}

int32_t BamRecord::AlignedEnd()
{
    if (alignedEnd_ == -1) ComputeAlignedPositions();
    return alignedEnd_;
}

void BamRecord::ResetCachedPositions() noexcept
{
    alignedStart_ = -1;
    alignedEnd_ = -1;
}

uint8_t BamRecord::BarcodeQuality() const
{
    const auto value = raw_.TagValueById(RecordTagId::bq);
    // Absent gives 0. A present value that does not fit uint8 throws the conversion error.
    return value.IsEmpty() ? 0 : value.ToUInt8();
}

std::pair<int16_t, int16_t> BamRecord::Barcodes() const
{
    const auto value = raw_.TagValueById(RecordTagId::bc);
    if (value.IsEmpty()) internal::ThrowRecordError("barcode tag (bc) was requested but is missing");
    const auto* barcodes = value.GetIf<std::vector<uint16_t>>();
    if (barcodes == nullptr || barcodes->size() != 2)
        internal::ThrowRecordError("barcode tag (bc) is malformed: should be a uint16_t array of size==2.");
    // Each value must fit int16_t. For example, {5, 40000} throws positive_overflow.
    for (const uint16_t barcode : *barcodes) {
        if (barcode > 32767) throw boost::numeric::positive_overflow{};
    }
    return {static_cast<int16_t>((*barcodes)[0]), static_cast<int16_t>((*barcodes)[1])};
}

uint8_t BamRecord::LocalContextFlags() const { return raw_.TagValueById(RecordTagId::cx).ToUInt8(); }

float BamRecord::ReadAccuracy() const
{
    const auto value = raw_.TagValueById(RecordTagId::rq);
    const float* stored = value.GetIf<float>();
    if (stored == nullptr) internal::ThrowWrongTagType(raw_, Label(RecordTagId::rq), "a float");
    const float accuracy = *stored;
    // -1 and NaN are returned as stored, before clamping. 1.02 becomes 1.0 and -0.5 becomes 0.0.
    if (accuracy == -1.0f || std::isnan(accuracy)) return accuracy;
    if (accuracy < 0.0f) return 0.0f;
    if (accuracy > 1.0f) return 1.0f;
    return accuracy;
}

uint8_t BamRecord::ScrapZmwType() const { return ScrapZmwTypeOf(raw_.TagValueById(RecordTagId::sz).ToUInt8()); }

}  // namespace Veskor::BAM
