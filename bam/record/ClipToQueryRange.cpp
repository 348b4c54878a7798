// BamRecord::ClipToQueryRange, ClippedCopy and PieceCutter: all write the piece of a record straight
// into a second htslib record, slicing stored bytes wherever the result is byte-identical to
// decoding, cutting and encoding the whole read.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include <boost/variant/get.hpp>

#include "bam/record/BamRecord.h"
#include "bam/record/ClipBaseModifications.h"
#include "bam/record/ClipCigar.h"
#include "bam/record/ClipSlices.h"
#include "bam/record/ClipTagBlock.h"
#include "bam/record/ClippedCopy.h"
#include "bam/record/HtslibVersion.h"
#include "bam/record/PerBaseTag.h"
#include "bam/record/RecordError.h"
#include "bam/record/SequenceUtils.h"
#include "core/utility/StringUtils.h"
#include "core/utility/ThreadScratch.h"

namespace Veskor::BAM {
namespace {

using internal::ArrayOf;
using internal::ArrayOfSubtype;
using internal::ArrayView;
using internal::AuxField;
using internal::ClipRange;
using internal::FieldWriter;
using internal::FindField;
using internal::TagCode;
using internal::TextOf;
using internal::ThrowRecordError;
using internal::ThrowWrongType;

// Working buffers of one thread for the piece being written, kept from clip to clip.
struct ClipScratch
{
    std::vector<uint8_t> aux;
    std::vector<Data::CigarOperation> ops;
    std::string text;
    std::string mm;
    std::vector<uint8_t> ml;
    Data::Frames frames;
};

ClipScratch& Scratch() { return Utility::ThreadScratch<ClipScratch>::Get(); }

constexpr uint16_t kQs = TagCode("qs");
constexpr uint16_t kQe = TagCode("qe");
constexpr uint16_t kMm = TagCode("MM");
constexpr uint16_t kMl = TagCode("ML");
constexpr uint16_t kPc = TagCode("pc");
constexpr uint16_t kCg = TagCode("CG");
static_assert(FindPerBaseTag(kMm)->cut == TagCut::MODIFICATIONS &&
              FindPerBaseTag(kMl)->cut == TagCut::MODIFICATION_PROBABILITIES);

// Everything one clip needs to know about its source and range.
struct ClipPlan
{
    const bam1_t* source = nullptr;
    std::span<const uint8_t> aux;
    const std::vector<AuxField>* fields = nullptr;  // sorted by name
    std::size_t front = 0;                          // clipFront
    std::size_t length = 0;                         // clipLength
    ClipRange sequence;                             // native range of the kept bases inside the stored sequence
    int32_t start = 0;
    int32_t end = 0;
    bool reverse = false;
    bool mapped = false;
    bool hasModifications = false;  // scratch.mm and scratch.ml hold the cut MM and ML
    std::optional<ClipRange> pulses;
    const ReadGroupRecord* readGroup = nullptr;
};

// Frame counts of a kinetics array's range: stored counts, or codes decoded with `codec`.
void RangeFrames(const ArrayView& array, ClipRange range, const Data::FrameEncoder& codec, Data::Frames& frames)
{
    if (array.subtype == 'S') {
        frames.resize(range.Length());
        // An empty clip leaves frames without storage, and memcpy must not see a null pointer.
        if (!frames.empty()) std::memcpy(frames.data(), array.data + range.begin * 2, range.Length() * 2);
    } else {
        codec.Decode(std::span<const uint8_t>{array.data + range.begin, range.Length()}, frames);
    }
}

// A per-base or per-pulse tag whose type its cut cannot read (a text tag stored as a number, an
// array of another element type), named with its read rather than as a bare variant error.
[[noreturn]] void ThrowUnclippableTag(const bam1_t* record, const AuxField& field, std::span<const uint8_t> aux)
{
    const auto body = field.Body(aux);
    std::string type = body.empty() ? std::string{} : std::string(1, static_cast<char>(body[0]));
    if (type == "B" && body.size() > 1) type += ":" + std::string(1, static_cast<char>(body[1]));
    ThrowRecordError("tag " + Utility::EscapedText(internal::TagName(field.code)) +
                         " has a type it cannot be cut in (stored as '" + Utility::EscapedText(type) + "'):",
                     bam_get_qname(record));
}

// What `read` reads of `field`, a tag of `record`; a variant error becomes ThrowUnclippableTag's.
template <typename Read>
auto ReadTag(const bam1_t* record, const AuxField& field, std::span<const uint8_t> aux, Read&& read)
{
    try {
        return read();
    } catch (const boost::bad_get&) {
        ThrowUnclippableTag(record, field, aux);
    }
}

class FieldClipper
{
public:
    FieldClipper(const ClipPlan& plan, ClipScratch& scratch)
        : plan_{plan}
        , scratch_{scratch}
        , out_{scratch.aux, scratch.text}
    {}

    // Writes the clipped tag block into scratch.aux.
    void Run()
    {
        scratch_.aux.clear();
        for (const AuxField& field : *plan_.fields) {
            try {
                Clip(field);
            } catch (const boost::bad_get&) {
                ThrowUnclippableTag(plan_.source, field, plan_.aux);
            }
        }
        out_.Int32(kQs, plan_.start);
        out_.Int32(kQe, plan_.end);
    }

private:
    void Copy(const AuxField& field)
    {
        const std::size_t at = scratch_.aux.size();
        out_.Raw(plan_.aux.data() + field.begin, field.end - field.begin);
        // The lower-case character letter is written back as upper case.
        if (scratch_.aux[at + 2] == 'a') scratch_.aux[at + 2] = 'A';
    }

    void Clip(const AuxField& field)
    {
        const auto body = field.Body(plan_.aux);
        switch (field.code) {
            case kQs:
            case kQe: return;  // written last
            case kCg:
                // The cut CIGAR always fits the record itself with the htslib this was built for.
                if (plan_.mapped && HtslibHandlesLongCigars()) return;
                return Copy(field);
            default: break;
        }
        const PerBaseTag* tag = FindPerBaseTag(field.code);
        if (tag == nullptr) return Copy(field);
        if (tag->unit == TagUnit::PULSE) return plan_.pulses ? ClipPulseField(field, body, *tag) : Copy(field);
        switch (tag->cut) {
            case TagCut::QUALITY_TEXT:
                return out_.QualityText(field.code, static_cast<char>(body[0]), TextOf(body), plan_.front,
                                        plan_.length);
            case TagCut::BASE_TEXT: return ClipText(field, body, ClampText(TextOf(body), plan_.front, plan_.length));
            case TagCut::KINETICS: return ClipKinetics(field, body, tag->reversed, CodecOf(tag->codec));
            case TagCut::MODIFICATIONS:
                if (plan_.hasModifications) return out_.Text(field.code, static_cast<char>(body[0]), scratch_.mm);
                break;
            case TagCut::MODIFICATION_PROBABILITIES:
                if (plan_.hasModifications) return out_.Array<uint8_t>(field.code, scratch_.ml);
                break;
            default: break;
        }
        Copy(field);
    }

    static std::string_view ClampText(std::string_view text, std::size_t front, std::size_t length)
    {
        const ClipRange range = internal::ClampRange(front, length, text.size());
        return text.substr(range.begin, range.Length());
    }

    void ClipText(const AuxField& field, std::span<const uint8_t> body, std::string_view kept)
    {
        out_.Text(field.code, static_cast<char>(body[0]), kept);
    }

    struct Codec
    {
        FrameCodec kind;
        const Data::FrameEncoder* encoder;
    };

    Codec CodecOf(FrameCodecOf codec) const
    {
        if (codec == FrameCodecOf::IPD) return {plan_.readGroup->IpdCodec(), &plan_.readGroup->IpdEncoder()};
        return {plan_.readGroup->PulseWidthCodec(), &plan_.readGroup->PulseWidthEncoder()};
    }

    // A piece keeps the values as the read stores them, 8-bit codes or 16-bit frame counts, whatever
    // the read group's codec says: the codec tells how to read a value, not how to store it. Codes
    // a version-2 codec cannot decode are refused, as reading them anywhere else would be.
    void ClipKinetics(const AuxField& field, std::span<const uint8_t> body, bool reversed, Codec codec)
    {
        const auto array = ArrayOf(body);
        if (!array || (array->subtype != 'C' && array->subtype != 'S')) ThrowWrongType();
        if (array->count == 0) return Copy(field);
        const ClipRange range = reversed ? internal::MirrorRange(plan_.front, plan_.length, array->count)
                                         : internal::ClampRange(plan_.front, plan_.length, array->count);
        const std::size_t width = array->subtype == 'S' ? 2 : 1;
        if (array->subtype == 'C' && codec.kind == FrameCodec::V2)
            RangeFrames(*array, range, *codec.encoder, scratch_.frames);
        out_.ArrayBytes(field.code, array->subtype, array->data + range.begin * width, range.Length());
    }

    void ClipPulseField(const AuxField& field, std::span<const uint8_t> body, const PerBaseTag& tag)
    {
        const ClipRange pulses = *plan_.pulses;
        switch (tag.cut) {
            case TagCut::QUALITY_TEXT:
                return out_.QualityText(field.code, static_cast<char>(body[0]), TextOf(body), pulses.begin,
                                        pulses.Length());
            case TagCut::BASE_TEXT:
                return ClipText(field, body, ClampText(TextOf(body), pulses.begin, pulses.Length()));
            case TagCut::PHOTONS: {
                const auto array = ArrayOf(body);
                if (!array || array->subtype != 'S')
                    ThrowRecordError("photons are not a uint16_t array, tag " +
                                     Utility::EscapedText(internal::TagName(field.code)));
                const ClipRange range = internal::ClampRange(pulses.begin, pulses.Length(), array->count);
                return out_.ArrayBytes(field.code, 'S', array->data + range.begin * 2, range.Length());
            }
            case TagCut::FRAME_COUNTS: {
                const auto array = ArrayOf(body);
                if (!array || (array->subtype != 'C' && array->subtype != 'S')) ThrowWrongType();
                const ClipRange range = internal::ClampRange(pulses.begin, pulses.Length(), array->count);
                RangeFrames(*array, range, *CodecOf(tag.codec).encoder, scratch_.frames);
                return out_.Array<uint16_t>(field.code, scratch_.frames);
            }
            case TagCut::START_FRAMES: {
                const auto array = ArrayOf(body);
                if (!array || array->subtype != 'I')
                    ThrowRecordError("tag data are not a uint32_t array, tag " +
                                     Utility::EscapedText(internal::TagName(field.code)));
                const ClipRange range = internal::ClampRange(pulses.begin, pulses.Length(), array->count);
                return out_.ArrayBytes(field.code, 'I', array->data + range.begin * 4, range.Length());
            }
            default: return Copy(field);
        }
    }

    const ClipPlan& plan_;
    ClipScratch& scratch_;
    FieldWriter out_;
};

// Writes the clipped piece of plan.source into target (another record); `sourceCigar` holds the
// source's CIGAR when it is mapped.
void WriteClippedRecord(const ClipPlan& plan, const std::vector<Data::CigarOperation>& sourceCigar,
                        ClipScratch& scratch, bam1_t& target)
{
    const bam1_t* src = plan.source;
    const auto size = static_cast<std::size_t>(src->core.l_qseq);
    const std::size_t kept = plan.sequence.Length();

    int64_t position = src->core.pos;
    std::span<const uint32_t> cigar{bam_get_cigar(src), src->core.n_cigar};
    if (plan.mapped) {
        scratch.ops = sourceCigar;
        position += internal::ClipCigar(scratch.ops, plan.reverse, plan.sequence.begin, size - plan.sequence.end);
        cigar = {reinterpret_cast<const uint32_t*>(scratch.ops.data()), scratch.ops.size()};
    }

    FieldClipper{plan, scratch}.Run();

    const std::size_t nameBytes = src->core.l_qname;
    const std::size_t cigarBytes = cigar.size() * 4;
    const std::size_t seqBytes = (kept + 1) / 2;
    const std::size_t total = nameBytes + cigarBytes + seqBytes + kept + scratch.aux.size();
    internal::ReserveRecordData(target, total);

    target.core = src->core;
    target.core.pos = position;
    target.core.n_cigar = static_cast<uint32_t>(cigar.size());
    target.core.l_qseq = static_cast<int32_t>(kept);
    target.l_data = static_cast<int>(total);

    uint8_t* out = target.data;
    std::memcpy(out, src->data, nameBytes);
    out += nameBytes;
    if (cigarBytes > 0) std::memcpy(out, cigar.data(), cigarBytes);
    out += cigarBytes;
    const std::size_t genomicBegin = plan.reverse ? size - plan.sequence.end : plan.sequence.begin;
    internal::SlicePackedBases(bam_get_seq(src), genomicBegin, kept, out);
    out += seqBytes;
    internal::SliceQualities({bam_get_qual(src), size}, genomicBegin, kept, out);
    out += kept;
    if (!scratch.aux.empty()) std::memcpy(out, scratch.aux.data(), scratch.aux.size());

    if (plan.mapped) target.core.bin = static_cast<uint16_t>(hts_reg2bin(position, bam_endpos(&target), 14, 5));
}

// The query range of a record: [0, length) for CCS and TRANSCRIPT reads, else "qs" to "qe". The
// type comes from the read group when there is one, else from the name.
std::pair<int32_t, int32_t> QueryRange(const BamRecord& record, const ReadGroupRecord* readGroup)
{
    const RecordType type = readGroup ? RecordTypeFromReadType(readGroup->ReadType()) : record.Type();
    if (!QueryRangeInTags(type)) return {0, record.Raw().SequenceLength()};
    return {record.QueryStart(), record.QueryEnd()};
}

// The cutter of the one-piece calls of this thread, whose buffers outlive each call.
PieceCutter& OnePieceCutter() { return Utility::ThreadScratch<PieceCutter>::Get(); }

}  // namespace

PieceCutter::PieceCutter(const BamRecord& source) { SetSource(source); }

void PieceCutter::SetSource(const BamRecord& source)
{
    source_ = nullptr;
    prepared_ = false;
    readGroup_ = nullptr;
    try {
        readGroup_ = &source.ReadGroupRef();
    } catch (const std::exception&) {
        // Reported by the first cut that cuts anything.
    }
    std::tie(queryStart_, queryEnd_) = QueryRange(source, readGroup_);
    reverse_ = source.Raw().IsReverseStrand();
    mapped_ = source.Raw().IsMapped();
    pulseCursor_ = {};
    modificationsLocated_ = false;
    source_ = &source;
}

// The read group is needed by every real cut, as its codecs decide the kinetics, so a source whose
// read group cannot be had fails here; so do malformed base-modification and pulse-call tags.
void PieceCutter::Prepare()
{
    if (prepared_) return;
    const RawBamRecord& raw = source_->Raw();
    if (readGroup_ == nullptr) readGroup_ = &source_->ReadGroupRef();

    // The record's tag index spares a scan of its long texts and arrays.
    typeOffsets_.clear();
    for (const TagIndexEntry& entry : raw.TagIndex()) typeOffsets_.push_back(entry.offset);
    const auto aux = raw.AuxBlock();
    internal::SortedAuxFields(aux, typeOffsets_, fields_);

    cigar_.clear();
    if (mapped_) cigar_ = raw.CigarData();

    hasModifications_ = false;
    if (const AuxField* mm = FindField(fields_, kMm)) {
        const AuxField* ml = FindField(fields_, kMl);
        if (ml == nullptr) ThrowRecordError("cannot clip 'Mm' tag without a corresponding 'Ml' tag.");
        modifications_ = ReadTag(raw.HtslibRecord(), *mm, aux, [&] { return TextOf(mm->Body(aux)); });
        const ArrayView values =
            ReadTag(raw.HtslibRecord(), *ml, aux, [&] { return ArrayOfSubtype(ml->Body(aux), 'C'); });
        probabilities_ = {values.data, values.count};
        const bam1_t* b = raw.HtslibRecord();
        nativeBases_.clear();
        AppendPackedBases(bam_get_seq(b), static_cast<std::size_t>(b->core.l_qseq), nativeBases_);
        if (reverse_) ReverseComplement(nativeBases_);
        baseCounter_ = internal::ModifiedBaseCounter{nativeBases_};
        hasModifications_ = true;
    }

    pulseCalls_ = {};
    if (const AuxField* pc = FindField(fields_, kPc)) {
        pulseCalls_ = ReadTag(raw.HtslibRecord(), *pc, aux, [&] { return TextOf(pc->Body(aux)); });
    }
    prepared_ = true;
}

bool PieceCutter::CutInto(int32_t start, int32_t end, bam1_t& target)
{
    if (source_ == nullptr) ThrowRecordError("no record to cut pieces from");
    // Positions are counted from the query start into the bases, so a range that is not the bases'
    // own would cut the wrong stretch, or copy the whole read as a "piece".
    internal::CheckQueryRangeMatchesBases(source_->Raw(), queryStart_, queryEnd_);
    if (start <= queryStart_ && end >= queryEnd_) return false;
    Prepare();

    // A range reaching outside the query range is cut to it.
    start = std::clamp(start, queryStart_, std::max(queryStart_, queryEnd_));
    end = std::clamp(end, start, std::max(start, queryEnd_));

    const RawBamRecord& raw = source_->Raw();
    ClipPlan plan;
    plan.source = raw.HtslibRecord();
    plan.aux = raw.AuxBlock();
    plan.fields = &fields_;
    plan.front = static_cast<std::size_t>(static_cast<int64_t>(start) - queryStart_);
    plan.length = static_cast<std::size_t>(static_cast<int64_t>(end) - start);
    plan.sequence = internal::ClampRange(plan.front, plan.length, static_cast<std::size_t>(plan.source->core.l_qseq));
    plan.start = start;
    plan.end = end;
    plan.reverse = reverse_;
    plan.mapped = mapped_;
    plan.readGroup = readGroup_;

    ClipScratch& scratch = Scratch();
    plan.hasModifications = hasModifications_;
    if (hasModifications_) {
        // The lists are located, and validated, by the first cut.
        if (!modificationsLocated_) {
            internal::ParseModificationLists(modifications_, probabilities_.size(), baseCounter_, plan.front,
                                             modificationLists_);
            modificationsLocated_ = true;
        }
        internal::CutModificationLists(modificationLists_, modifications_, probabilities_, baseCounter_, plan.front,
                                       plan.length, scratch.mm, scratch.ml);
    }
    if (!pulseCalls_.empty()) plan.pulses = internal::PulseRange(pulseCalls_, plan.front, plan.length, pulseCursor_);
    WriteClippedRecord(plan, cigar_, scratch, target);
    return true;
}

BamRecord PieceCutter::Cut(int32_t start, int32_t end)
{
    RawBamRecord piece;
    if (!CutInto(start, end, *piece.HtslibRecord())) return *source_;
    piece.RebuildTagIndex();
    return BamRecord{std::move(piece), source_->Header()};
}

void BamRecord::ClipToQueryRange(int32_t start, int32_t end)
{
    RawBamRecord& piece = Utility::ThreadScratch<RawBamRecord>::Get();
    PieceCutter& cutter = OnePieceCutter();
    cutter.SetSource(*this);
    if (!cutter.CutInto(start, end, *piece.HtslibRecord())) return;
    std::swap(*raw_.HtslibRecord(), *piece.HtslibRecord());
    raw_.RebuildTagIndex();
    ResetDerivedData();
}

BamRecord ClippedCopy(const BamRecord& source, int32_t start, int32_t end)
{
    PieceCutter& cutter = OnePieceCutter();
    cutter.SetSource(source);
    return cutter.Cut(start, end);
}

}  // namespace Veskor::BAM
