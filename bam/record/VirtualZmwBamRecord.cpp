#include "bam/record/VirtualZmwBamRecord.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <boost/numeric/conversion/cast.hpp>

#include "bam/header/BamErrors.h"
#include "bam/record/AuxFieldScan.h"
#include "bam/record/ClipSlices.h"
#include "bam/record/ClipTagBlock.h"
#include "bam/record/PerBaseTag.h"
#include "bam/record/RecordError.h"
#include "bam/record/SequenceUtils.h"
#include "bam/record/StitchKinetics.h"
#include "core/utility/ErrorText.h"

namespace Veskor::BAM {
namespace {

using Id = RecordTagId;

template <typename T>
void Append(std::vector<T>& destination, const std::vector<T>& source)
{
    destination.insert(destination.end(), source.begin(), source.end());
}

// One joined field: the tag it is read from and written to, its stitch rank (from 0), and its
// buffer.
template <typename Buffer>
struct Joined
{
    Id tag;
    std::size_t rank = 0;
    Buffer values;
    bool roomMade = false;
};

// The per-base tag table decides which tags the record stitching joins (its "RECORD" rows), by
// their cut how, and by their stitch rank where the stitched record holds them; each cut's buffers
// are in rank order.
constexpr bool JoinedAs(const PerBaseTag& tag, TagCut cut) { return tag.join == StitchJoin::RECORD && tag.cut == cut; }

template <TagCut cut>
constexpr std::size_t kJoinedCount = static_cast<std::size_t>(
    std::count_if(kPerBaseTags.begin(), kPerBaseTags.end(), [](const PerBaseTag& tag) { return JoinedAs(tag, cut); }));

// A joined tag's place among the joined tags of its cut.
constexpr std::size_t PlaceInCut(const PerBaseTag& tag)
{
    return static_cast<std::size_t>(std::count_if(
        kPerBaseTags.begin(), kPerBaseTags.end(),
        [&](const PerBaseTag& other) { return JoinedAs(other, tag.cut) && other.stitchRank < tag.stitchRank; }));
}

template <TagCut cut>
constexpr std::array<std::size_t, kJoinedCount<cut>> JoinedRanks()
{
    std::array<std::size_t, kJoinedCount<cut>> ranks{};
    for (const PerBaseTag& tag : kPerBaseTags) {
        if (JoinedAs(tag, cut)) ranks[PlaceInCut(tag)] = tag.stitchRank - 1u;
    }
    return ranks;
}

template <TagCut cut>
constexpr std::array<std::string_view, kJoinedCount<cut>> JoinedNames()
{
    std::array<std::string_view, kJoinedCount<cut>> names{};
    for (const PerBaseTag& tag : kPerBaseTags) {
        if (JoinedAs(tag, cut)) names[PlaceInCut(tag)] = tag.name;
    }
    return names;
}

// The joined tags by stitch rank: each one's cut and place among its cut's buffers.
struct StitchSlot
{
    TagCut cut;
    std::size_t place;
};

constexpr std::size_t kStitchedCount = static_cast<std::size_t>(std::count_if(
    kPerBaseTags.begin(), kPerBaseTags.end(), [](const PerBaseTag& tag) { return tag.join == StitchJoin::RECORD; }));

constexpr std::array<StitchSlot, kStitchedCount> kStitchOrder = [] {
    std::array<StitchSlot, kStitchedCount> slots{};
    for (const PerBaseTag& tag : kPerBaseTags) {
        if (tag.join == StitchJoin::RECORD) slots[tag.stitchRank - 1u] = {tag.cut, PlaceInCut(tag)};
    }
    return slots;
}();

// The joined tags' codes with their stitch ranks (from 0), by code.
struct CodeRank
{
    uint16_t code;
    uint8_t rank;
};

constexpr std::array<CodeRank, kStitchedCount> kJoinedCodes = [] {
    std::array<CodeRank, kStitchedCount> codes{};
    std::size_t n = 0;
    for (const PerBaseTag& tag : kPerBaseTags) {
        if (tag.join == StitchJoin::RECORD)
            codes[n++] = {internal::TagCode(tag.name), static_cast<uint8_t>(tag.stitchRank - 1u)};
    }
    std::sort(codes.begin(), codes.end(), [](const CodeRank& a, const CodeRank& b) { return a.code < b.code; });
    return codes;
}();

// Where each joined tag stands in one source's aux block (its type letter; -1 when absent), by
// stitch rank: read from its tag index in one pass, as looking each joined tag up by name scans
// the index once per tag, and a source holds few of them. The first field of a name counts, as
// for a lookup.
class JoinedTagOffsets
{
public:
    explicit JoinedTagOffsets(const RawBamRecord& raw)
    {
        offsets_.fill(-1);
        // An index that was never built: the lookups scan the block themselves.
        if (raw.TagIndex().empty()) {
            for (const CodeRank& joined : kJoinedCodes) {
                const char name[2] = {static_cast<char>(joined.code >> 8), static_cast<char>(joined.code & 0xFF)};
                offsets_[joined.rank] = raw.TagOffset({name, 2});
            }
            return;
        }
        for (const TagIndexEntry& entry : raw.TagIndex()) {
            const auto found =
                std::lower_bound(kJoinedCodes.begin(), kJoinedCodes.end(), entry.code,
                                 [](const CodeRank& joined, uint16_t code) { return joined.code < code; });
            if (found != kJoinedCodes.end() && found->code == entry.code && offsets_[found->rank] < 0)
                offsets_[found->rank] = entry.offset;
        }
    }

    int32_t Of(std::size_t rank) const { return offsets_[rank]; }

private:
    std::array<int32_t, kStitchedCount> offsets_;
};

// The record code's id of a joined tag.
Id IdOf(std::string_view label)
{
    for (int32_t i = 0; i < static_cast<int32_t>(Id::QUAL); ++i) {
        if (RecordTagTableEntry(static_cast<Id>(i)).label == label) return static_cast<Id>(i);
    }
    throw std::logic_error{"per-base tag " + std::string{label} + " has no record tag id"};
}

template <TagCut cut>
const std::array<Id, kJoinedCount<cut>>& JoinedIds()
{
    static const std::array<Id, kJoinedCount<cut>> ids = [] {
        std::array<Id, kJoinedCount<cut>> found{};
        const auto names = JoinedNames<cut>();
        for (std::size_t i = 0; i < names.size(); ++i) found[i] = IdOf(names[i]);
        return found;
    }();
    return ids;
}

template <TagCut cut, typename Buffer>
using JoinedTags = std::array<Joined<Buffer>, kJoinedCount<cut>>;

void Reserve(std::string& buffer, std::size_t span) { buffer.reserve(span); }
template <typename T>
void Reserve(std::vector<T>& buffer, std::size_t span)
{
    buffer.reserve(span);
}
void Reserve(internal::KineticsJoin& buffer, std::size_t span) { buffer.Reserve(span); }

template <TagCut cut, typename Buffer>
JoinedTags<cut, Buffer> MakeJoined()
{
    JoinedTags<cut, Buffer> joined;
    constexpr auto ranks = JoinedRanks<cut>();
    for (std::size_t i = 0; i < joined.size(); ++i) {
        joined[i].tag = JoinedIds<cut>()[i];
        joined[i].rank = ranks[i];
    }
    return joined;
}

// The join buffers of one stitch. Each is reserved once for the whole query span, a tag's when a
// source first holds it: a read carries few of the tags that can be joined.
struct JoinBuffers
{
    explicit JoinBuffers(std::size_t span)
        : span{span}
        , text{MakeJoined<TagCut::BASE_TEXT, std::string>()}
        , quality{MakeJoined<TagCut::QUALITY_TEXT, std::string>()}
        , whole{MakeJoined<TagCut::WHOLE, std::vector<uint8_t>>()}
        , kinetics{MakeJoined<TagCut::KINETICS, internal::KineticsJoin>()}
        , photons{MakeJoined<TagCut::PHOTONS, std::vector<uint16_t>>()}
        , pulseFrames{MakeJoined<TagCut::FRAME_COUNTS, Data::Frames>()}
        , startFrames{MakeJoined<TagCut::START_FRAMES, std::vector<uint32_t>>()}
    {
        bases.Reserve(span);
        qualities.reserve(span);
    }

    // A tag's buffer, with room for the span from its first use on.
    template <typename Buffer>
    Buffer& Room(Joined<Buffer>& joined) const
    {
        if (!joined.roomMade) {
            Reserve(joined.values, span);
            joined.roomMade = true;
        }
        return joined.values;
    }

    std::size_t span;
    PackedBasesJoin bases;
    // Quality values, capped as the quality fetcher caps them.
    std::vector<uint8_t> qualities;
    JoinedTags<TagCut::BASE_TEXT, std::string> text;
    // Quality texts are joined as their stored text trimmed and capped, which is what fetching
    // their values and writing them back as Phred+33 text gives.
    JoinedTags<TagCut::QUALITY_TEXT, std::string> quality;
    // Not cut: the pieces' whole uint8 arrays one after the other.
    JoinedTags<TagCut::WHOLE, std::vector<uint8_t>> whole;
    JoinedTags<TagCut::KINETICS, internal::KineticsJoin> kinetics;
    // Stored photon values: decoding them (/ 10) and encoding them again (* 10) gives every
    // uint16 value back, so they are joined as stored.
    JoinedTags<TagCut::PHOTONS, std::vector<uint16_t>> photons;
    JoinedTags<TagCut::FRAME_COUNTS, Data::Frames> pulseFrames;
    JoinedTags<TagCut::START_FRAMES, std::vector<uint32_t>> startFrames;
    Data::Frames frames;  // one source's frame counts on their way into a kinetics join
};

constexpr bool EveryJoinedTagHasABuffer()
{
    const auto joined = std::count_if(kPerBaseTags.begin(), kPerBaseTags.end(),
                                      [](const PerBaseTag& tag) { return tag.join == StitchJoin::RECORD; });
    return static_cast<std::size_t>(joined) == kJoinedCount<TagCut::BASE_TEXT> + kJoinedCount<TagCut::QUALITY_TEXT> +
                                                   kJoinedCount<TagCut::WHOLE> + kJoinedCount<TagCut::KINETICS> +
                                                   kJoinedCount<TagCut::PHOTONS> + kJoinedCount<TagCut::FRAME_COUNTS> +
                                                   kJoinedCount<TagCut::START_FRAMES>;
}
static_assert(EveryJoinedTagHasABuffer(), "a tag the record stitching joins has a cut it cannot join");

// Whether the tag is present and, when it is a text, not empty; read from the stored bytes, as
// decoding a long pulse-call text only to look at its length costs a copy of it.
bool HasNonEmpty(const RawBamRecord& raw, Id tag)
{
    const int32_t offset = raw.TagOffset(RecordTagTableEntry(tag).label);
    if (offset < 0) return false;
    const auto block = raw.AuxBlock().subspan(static_cast<std::size_t>(offset));
    const bool text = block[0] == 'Z' || block[0] == 'H';
    // The tag index guarantees a text its terminating NUL.
    return !text || block[1] != 0;
}

// Appends a source's bases in native orientation, as FetchBases gives them.
void AppendBases(const RawBamRecord& source, PackedBasesJoin& joined)
{
    const bam1_t* b = source.HtslibRecord();
    joined.Append(bam_get_seq(b), static_cast<std::size_t>(b->core.l_qseq), source.IsReverseStrand());
}

// Appends a source's quality values in native orientation, as FetchQualities gives them; nothing
// when the source has none.
void AppendQualities(const RawBamRecord& source, std::vector<uint8_t>& joined)
{
    const bam1_t* b = source.HtslibRecord();
    const auto length = static_cast<std::size_t>(b->core.l_qseq);
    const uint8_t* stored = bam_get_qual(b);
    if (length == 0 || stored[0] == 0xFF) return;
    const std::size_t start = joined.size();
    joined.resize(start + length);
    internal::SliceQualities({stored, length}, 0, length, joined.data() + start);
    if (source.IsReverseStrand()) std::reverse(joined.begin() + static_cast<std::ptrdiff_t>(start), joined.end());
}

// The stored array of the field at `offset`, read in place; nothing for an absent one (-1).
std::optional<internal::ArrayView> StoredArrayAt(const RawBamRecord& raw, int32_t offset)
{
    if (offset < 0) return std::nullopt;
    return internal::ArrayOf(raw.AuxBlock().subspan(static_cast<std::size_t>(offset)));
}

// The text of the field at `offset` where it is stored, as RawBamRecord::TagText gives it for its
// name; nothing for an absent one (-1).
std::optional<std::string_view> TextAt(const RawBamRecord& raw, int32_t offset, Id tag)
{
    if (offset < 0) return std::nullopt;
    const auto block = raw.AuxBlock();
    const auto at = static_cast<std::size_t>(offset);
    const std::size_t end = internal::NextFieldOffset(block, at - 2, BamErrors::BamTagFormat);
    const auto body = block.subspan(at, end - at);
    if (body[0] != 'Z' && body[0] != 'H') internal::ThrowWrongTagType(raw, RecordTagTableEntry(tag).label, "text");
    return internal::TextOf(body);
}

// Appends the elements of a stored array. The stored bytes need not be aligned for T, so they are
// copied as bytes.
template <typename T>
void AppendElements(const internal::ArrayView& array, std::vector<T>& joined)
{
    const std::size_t size = joined.size();
    joined.resize(size + array.count);
    if (array.count > 0) std::memcpy(joined.data() + size, array.data, array.count * sizeof(T));
}

// Appends a present tag's stored array (at `offset`) when it holds elements of `subtype`, without
// decoding it into a value first; false when it holds anything else.
template <typename T>
bool AppendStored(const RawBamRecord& raw, int32_t offset, char subtype, std::vector<T>& joined)
{
    const auto array = StoredArrayAt(raw, offset);
    if (!array || array->subtype != subtype) return false;
    AppendElements(*array, joined);
    return true;
}

// Appends each present tag's stored array, which must hold elements of `subtype`.
template <typename Buffers>
void AppendStoredArrays(const RawBamRecord& raw, const JoinedTagOffsets& at, Buffers& joined,
                        const JoinBuffers& buffers, char subtype, std::string_view typeName)
{
    for (auto& j : joined) {
        const int32_t offset = at.Of(j.rank);
        if (offset >= 0 && !AppendStored(raw, offset, subtype, buffers.Room(j)))
            internal::ThrowWrongTagType(raw, RecordTagTableEntry(j.tag).label, typeName);
    }
}

// Appends one source's stored kinetics: its 8-bit codes, or 16-bit frame counts; its codes are
// decoded by its own read group only when frame counts are joined too. `frames` is working space.
void AppendKinetics(Joined<internal::KineticsJoin>& joined, const JoinBuffers& buffers, const BamRecord& source,
                    int32_t offset, Data::Frames& frames)
{
    const Id tag = joined.tag;
    if (offset < 0) return;
    internal::KineticsJoin& join = buffers.Room(joined);
    const auto array = StoredArrayAt(source.Raw(), offset);
    if (array && array->subtype == 'C') {
        join.AppendCodes({array->data, array->count}, [&source, tag] { return source.FetchFrames(tag); });
        return;
    }
    // Anything but 8-bit codes and frame counts fails as reading it as frame counts does.
    if (!array || array->subtype != 'S')
        internal::ThrowWrongTagType(source.Raw(), RecordTagTableEntry(tag).label, internal::FRAMES_ARRAY_TYPES);
    frames.clear();
    AppendElements(*array, frames);
    join.AppendFrames(frames);
}

// Appends one source's bases, qualities and per-base and per-pulse tags to the join buffers.
void AppendSource(const BamRecord& source, JoinBuffers& joined)
{
    const RawBamRecord& sourceRaw = source.Raw();
    const JoinedTagOffsets at{sourceRaw};
    AppendBases(sourceRaw, joined.bases);
    AppendQualities(sourceRaw, joined.qualities);
    for (auto& q : joined.quality) {
        if (const auto text = TextAt(sourceRaw, at.Of(q.rank), q.tag))
            internal::SliceQualityText(*text, 0, text->size(), joined.Room(q));
    }
    // Text tags are appended as stored (kept in native orientation, as the fetchers give them).
    for (auto& t : joined.text) {
        if (const auto text = TextAt(sourceRaw, at.Of(t.rank), t.tag)) joined.Room(t) += *text;
    }
    for (auto& k : joined.kinetics) AppendKinetics(k, joined, source, at.Of(k.rank), joined.frames);
    // Arrays stored as the joined tag keeps them are copied as stored. Frame counts may also
    // be stored as 8-bit codes, which their fetcher decodes; photons, whole arrays and start
    // frames have only the one stored kind, and any other fails as fetching it does.
    for (auto& p : joined.pulseFrames) {
        const int32_t offset = at.Of(p.rank);
        if (offset >= 0 && !AppendStored(sourceRaw, offset, 'S', joined.Room(p)))
            Append(p.values, source.FetchFrames(p.tag));
    }
    AppendStoredArrays(sourceRaw, at, joined.photons, joined, 'S', "a uint16_t array");
    AppendStoredArrays(sourceRaw, at, joined.whole, joined, 'C', "a uint8_t array");
    AppendStoredArrays(sourceRaw, at, joined.startFrames, joined, 'I', "a uint32_t array");
}

// Writes a buffer that holds anything, taking it.
template <typename Buffer>
void WriteJoined(RawBamRecord& raw, Joined<Buffer>& joined)
{
    if (!joined.values.empty()) raw.CreateOrEditTag(joined.tag, AuxTagValue{std::move(joined.values)});
}

void WriteJoined(RawBamRecord& raw, Joined<internal::KineticsJoin>& joined)
{
    if (!joined.values.Empty()) raw.CreateOrEditTag(joined.tag, joined.values.Take());
}

// Writes the joined per-base and per-pulse tags that hold anything, taking their buffers, in stitch
// rank order, which is the order undo's output holds them in.
void WriteJoinedTags(RawBamRecord& raw, JoinBuffers& joined)
{
    for (const StitchSlot& slot : kStitchOrder) {
        switch (slot.cut) {
            case TagCut::BASE_TEXT: WriteJoined(raw, joined.text[slot.place]); break;
            case TagCut::QUALITY_TEXT: WriteJoined(raw, joined.quality[slot.place]); break;
            case TagCut::WHOLE: WriteJoined(raw, joined.whole[slot.place]); break;
            case TagCut::KINETICS: WriteJoined(raw, joined.kinetics[slot.place]); break;
            case TagCut::PHOTONS: WriteJoined(raw, joined.photons[slot.place]); break;
            case TagCut::FRAME_COUNTS: WriteJoined(raw, joined.pulseFrames[slot.place]); break;
            case TagCut::START_FRAMES: WriteJoined(raw, joined.startFrames[slot.place]); break;
            // No buffer: EveryJoinedTagHasABuffer keeps these cuts out of the joined tags.
            case TagCut::MODIFICATIONS:
            case TagCut::MODIFICATION_PROBABILITIES: break;
        }
    }
}

}  // namespace

bool LessByQueryStartEnd(const BamRecord& a, const BamRecord& b)
{
    const int32_t startA = a.QueryStart();
    const int32_t startB = b.QueryStart();
    if (startA != startB) return startA < startB;
    return a.QueryEnd() < b.QueryEnd();
}

VirtualZmwBamRecord::VirtualZmwBamRecord(std::vector<BamRecord> sources, BamHeader header)
    : BamRecord{std::move(header)}
    , sources_{std::move(sources)}
{
    SortSources();
    StitchSources();
}

void SortByQueryRange(std::vector<BamRecord>& records)
{
    // The same algorithm on the same comparisons gives the same order, ties included: the ranges
    // are sorted with the places of their records, which then follow.
    struct Range
    {
        int32_t start;
        int32_t end;
        std::size_t place;
    };
    if (records.size() < 2) return;
    std::vector<Range> ranges;
    ranges.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        ranges.push_back({records[i].QueryStart(), records[i].QueryEnd(), i});
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.end < b.end;
    });
    std::vector<BamRecord> sorted;
    sorted.reserve(records.size());
    for (const Range& range : ranges) sorted.push_back(std::move(records[range.place]));
    records = std::move(sorted);
}

void VirtualZmwBamRecord::SortSources() { SortByQueryRange(sources_); }

void VirtualZmwBamRecord::AddRegion(const ZmwRegion& region)
{
    regions_[static_cast<int32_t>(region.type)].push_back(region);
}

void VirtualZmwBamRecord::StitchSources()
{
    // Room for the bases the sources hold, not for their query span: a query range is a tag value
    // and may claim anything.
    std::size_t totalBases = 0;
    for (const BamRecord& source : sources_) {
        internal::CheckQueryRangeMatchesBases(source.Raw(), source.QueryStart(), source.QueryEnd());
        totalBases += static_cast<std::size_t>(source.Raw().SequenceLength());
    }
    JoinBuffers joined{totalBases};
    for (const BamRecord& source : sources_) {
        AppendSource(source, joined);
        AddSourceRegions(source);
        TakePerReadTags(source);
    }

    SetPerReadTags();
    RawBamRecord& raw = Raw();
    const bool withQualities = joined.qualities.size() == joined.bases.Size();
    raw.SetPackedSequenceAndQualities(
        joined.bases.Bytes(), joined.bases.Size(),
        withQualities ? std::span<const uint8_t>{joined.qualities} : std::span<const uint8_t>{});
    WriteJoinedTags(raw, joined);
    AddHighQualityRegions(static_cast<int32_t>(joined.bases.Size()));
}

void VirtualZmwBamRecord::AddSourceRegions(const BamRecord& source)
{
    const RawBamRecord& sourceRaw = source.Raw();
    if (HasNonEmpty(sourceRaw, Id::sc)) {
        const uint8_t scrap = sourceRaw.TagValueById(Id::sc).ToUInt8();
        AddRegion({ScrapRegionType(scrap), source.QueryStart(), source.QueryEnd(), 0, -1, -1, 0});
    }
    if (sourceRaw.HasTagById(Id::cx)) {
        ZmwRegion region{
            ZmwRegionType::SOURCE, source.QueryStart(), source.QueryEnd(), source.LocalContextFlags(), -1, -1, 0};
        if (sourceRaw.HasTagById(Id::bc)) {
            const auto [left, right] = source.Barcodes();
            region.barcodeLeft = left;
            region.barcodeRight = right;
        }
        AddRegion(region);
    }
}

void VirtualZmwBamRecord::TakePerReadTags(const BamRecord& source)
{
    const RawBamRecord& sourceRaw = source.Raw();
    RawBamRecord& raw = Raw();
    if (sourceRaw.HasTagById(Id::bc) && !raw.HasTagById(Id::bc)) {
        const auto [forward, reverse] = source.Barcodes();
        raw.CreateOrEditTag(Id::bc, AuxTagValue{std::vector<uint16_t>{boost::numeric_cast<uint16_t>(forward),
                                                                      boost::numeric_cast<uint16_t>(reverse)}});
    }
    if (sourceRaw.HasTagById(Id::bq) && !raw.HasTagById(Id::bq))
        raw.CreateOrEditTag(Id::bq, AuxTagValue{source.BarcodeQuality()});
    if (HasNonEmpty(sourceRaw, Id::rq) && !HasNonEmpty(raw, Id::rq))
        raw.CreateOrEditTag(Id::rq, AuxTagValue{source.ReadAccuracy()});
    if (HasNonEmpty(sourceRaw, Id::sz)) {
        if (HasNonEmpty(raw, Id::sz)) {
            if (ScrapZmwType() != source.ScrapZmwType())
                throw std::runtime_error{Utility::ErrorText{BamErrors::ZmwRecordStitching, "scrap types do not match"}};
        } else {
            raw.CreateOrEditTag(Id::sz, AuxTagValue{source.ScrapZmwType()});
        }
    }
}

void VirtualZmwBamRecord::SetPerReadTags()
{
    const BamRecord& first = sources_.front();
    const BamRecord& last = sources_.back();
    RawBamRecord& raw = Raw();
    // The stitched record holds about what its sources hold; room for it once spares regrowing
    // the record with every joined tag written.
    std::size_t sourceBytes = 0;
    for (const BamRecord& source : sources_)
        sourceBytes += static_cast<std::size_t>(source.Raw().HtslibRecord()->l_data);
    internal::ReserveRecordData(*raw.HtslibRecord(), sourceBytes);

    const std::vector<ReadGroupRecord> readGroups = Header().ReadGroups();
    if (!readGroups.empty()) raw.CreateOrEditTag(Id::RG, AuxTagValue{readGroups.front().Id()});
    raw.CreateOrEditTag(Id::np, AuxTagValue{int32_t{1}});
    if (first.Raw().HasTagById(Id::sn))
        raw.CreateOrEditTag(Id::sn, AuxTagValue{first.Raw().TagValueById(Id::sn).ToFloatArray()});
    raw.CreateOrEditTag(Id::zm, AuxTagValue{first.HoleNumber()});
    raw.CreateOrEditTag(Id::qs, AuxTagValue{first.QueryStart()});
    raw.CreateOrEditTag(Id::qe, AuxTagValue{last.QueryEnd()});
    // Named once all its parts are set: a fresh record has no old name whose strand could differ.
    RebuildName();
}

void VirtualZmwBamRecord::AddHighQualityRegions(int32_t length)
{
    std::vector<ZmwRegion> lowQuality;
    if (const auto it = regions_.find(static_cast<int32_t>(ZmwRegionType::LQREGION)); it != regions_.end())
        lowQuality = it->second;
    for (const ZmwRegion& region : HighQualityRegions(lowQuality, length)) AddRegion(region);
}

}  // namespace Veskor::BAM
