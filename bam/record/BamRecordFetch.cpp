// The fetchers of per-base and per-pulse data of BamRecord.
#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "bam/record/BamRecord.h"
#include "bam/record/ClipSlices.h"
#include "bam/record/PerBaseTag.h"
#include "bam/record/Photons.h"
#include "bam/record/RecordError.h"
#include "bam/record/SequenceUtils.h"

namespace Veskor::BAM {
namespace {

using internal::FRAMES_ARRAY_TYPES;
using internal::MAX_QUALITY;
// A first QUAL byte of 0xFF marks the qualities as absent.
constexpr uint8_t MISSING_QUALITY = 0xFF;

// Text is reverse-complemented; every other container is only reversed.
void ToOtherStrand(std::string& bases) { ReverseComplement(bases); }

template <typename T>
void ToOtherStrand(std::vector<T>& values)
{
    std::reverse(values.begin(), values.end());
}

// Values written at deletions and paddings when gapping; zero by default. FetchBases passes '-'
// and '*'.
template <typename Container>
struct GapValues
{
    typename Container::value_type deletion{};
    typename Container::value_type padding{};
};

// Lays data in genomic orientation out along the CIGAR. Data shorter than the CIGAR says is
// copied as far as it goes; the rest of the output stays at zero.
template <typename Container>
Container ApplyCigar(const Container& data, const std::vector<Data::CigarOperation>& cigar, bool aligned,
                     bool exciseSoftClips, GapValues<Container> gaps)
{
    using Type = Data::CigarOperationType;
    // First pass sizes the output. Hard clips and reference skips add nothing, soft clips add only
    // when kept, deletions and paddings add only when gapping, and all other operations add their
    // length.
    std::size_t outputLength = 0;
    for (const auto op : cigar) {
        switch (op.Type()) {
            case Type::REFERENCE_SKIP:
            case Type::HARD_CLIP: break;
            case Type::SOFT_CLIP:
                if (!exciseSoftClips) outputLength += op.Length();
                break;
            case Type::DELETION:
            case Type::PADDING:
                if (aligned) outputLength += op.Length();
                break;
            default: outputLength += op.Length();
        }
    }

    Container output(outputLength, typename Container::value_type{});
    std::size_t read = 0;
    std::size_t write = 0;
    // read always advances, so excised soft clips are skipped over. write advances by the full
    // length even when data runs short. Example: 8 values, CIGAR 2S10M, excised gives 10 outputs,
    // with values 2..7 in the first 6 and zeros in the last 4.
    const auto copy = [&](std::size_t length, bool keep) {
        const std::size_t available = read < data.size() ? std::min(length, data.size() - read) : 0;
        if (keep) {
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(read), available,
                        output.begin() + static_cast<std::ptrdiff_t>(write));
            write += length;
        }
        read += length;
    };
    for (const auto op : cigar) {
        const std::size_t length = op.Length();
        switch (op.Type()) {
            case Type::REFERENCE_SKIP:
            case Type::HARD_CLIP: break;
            case Type::SOFT_CLIP: copy(length, !exciseSoftClips); break;
            case Type::DELETION:
            case Type::PADDING:
                if (aligned) {
                    const auto gap = op.Type() == Type::DELETION ? gaps.deletion : gaps.padding;
                    std::fill_n(output.begin() + static_cast<std::ptrdiff_t>(write), length, gap);
                    write += length;
                }
                break;
            default: copy(length, true);
        }
    }
    return output;
}

// Brings fetched data into native orientation and applies the alignment options. The record's own
// fields are stored in genomic orientation, tags in native orientation.
template <typename Container>
Container Orient(Container data, const RawBamRecord& raw, bool ownField, bool perPulse, bool aligned,
                 bool exciseSoftClips, GapValues<Container> gaps = {})
{
    // Without options, only the record's own fields (stored genomic) are flipped for reverse
    // reads. With options, tags are flipped to genomic, the genomic CIGAR is applied, and then
    // everything is flipped back to native.
    const bool reverse = raw.IsReverseStrand();
    if (!aligned && !exciseSoftClips) {
        if (ownField && reverse) ToOtherStrand(data);
        return data;
    }
    if (perPulse) {
        // The CIGAR counts bases, not pulses, so per-pulse data cannot be laid along it.
        internal::ThrowRecordError(
            "cannot return data at all pulses when gapping and/or soft-clipping are requested. Use "
            "PulseBehavior::BASECALLS_ONLY instead.");
    }
    if (data.empty()) return data;
    if (!ownField && reverse) ToOtherStrand(data);
    // Unmapped records have no CIGAR; a tag is then flipped twice and comes back unchanged.
    if (raw.IsMapped()) data = ApplyCigar(data, raw.CigarData(), aligned, exciseSoftClips, gaps);
    if (reverse) ToOtherStrand(data);
    return data;
}

// Moves the array out of value, so callers pass their own local copy.
template <typename T>
bool TakeArray(AuxTagValue& value, std::vector<T>& out)
{
    auto* array = value.GetIf<std::vector<T>>();
    if (array == nullptr) return false;
    out = std::move(*array);
    return true;
}

// A text tag where it is stored; an absent tag fails as reading an empty value as text does.
std::string_view StoredText(const RawBamRecord& raw, std::string_view label)
{
    const auto text = raw.TagText(label);
    if (!text) internal::ThrowWrongTagType(raw, label, "text");
    return *text;
}

// An array tag of exactly element type T; empty when absent.
template <typename T>
std::vector<T> FetchArray(const RawBamRecord& raw, RecordTagId tag, std::string_view typeName, bool aligned,
                          bool exciseSoftClips)
{
    const auto& entry = RecordTagTableEntry(tag);
    auto value = raw.TagValue(entry.label);
    std::vector<T> values;
    if (value.IsEmpty()) return values;
    // Only the exact element type is accepted: a uint16 array read as uint8 throws rather than
    // narrowing.
    if (!TakeArray(value, values))
        internal::ThrowWrongTagType(raw, entry.label, "a " + std::string{typeName} + " array");
    return Orient(std::move(values), raw, false, entry.perPulse, aligned, exciseSoftClips);
}

// The per-base tag table names a tag's codec; any other tag is read with the pulse-width codec.
const Data::FrameEncoder& EncoderOf(const ReadGroupRecord& readGroup, std::string_view label)
{
    const PerBaseTag* tag = FindPerBaseTag(label);
    if (tag != nullptr && tag->codec == FrameCodecOf::IPD) return readGroup.IpdEncoder();
    return readGroup.PulseWidthEncoder();
}

}  // namespace

std::string BamRecord::FetchBases(RecordTagId tag, bool aligned, bool exciseSoftClips) const
{
    const auto& entry = RecordTagTableEntry(tag);
    const bool ownField = tag == RecordTagId::SEQ;
    std::string bases;
    if (ownField) {
        const bam1_t* record = raw_.HtslibRecord();
        // SEQ is stored 4-bit packed; l_qseq gives the base count.
        bases = DecodePackedBases(bam_get_seq(record), static_cast<std::size_t>(record->core.l_qseq));
    } else {
        bases = StoredText(raw_, entry.label);
    }
    return Orient(std::move(bases), raw_, ownField, entry.perPulse, aligned, exciseSoftClips,
                  GapValues<std::string>{'-', '*'});
}

Data::QualityValues BamRecord::FetchQualities(RecordTagId tag, bool aligned, bool exciseSoftClips) const
{
    const auto& entry = RecordTagTableEntry(tag);
    const bool ownField = tag == RecordTagId::QUAL;
    Data::QualityValues qualities;
    if (ownField) {
        const bam1_t* record = raw_.HtslibRecord();
        const auto length = static_cast<std::size_t>(record->core.l_qseq);
        const uint8_t* stored = bam_get_qual(record);
        if (length == 0 || stored[0] == MISSING_QUALITY) return qualities;
        qualities.resize(length);
        internal::SliceQualities({stored, length}, 0, length, qualities.data());
    } else {
        // Blanks are trimmed, then each character minus 33 is its Phred value; for example 'I'
        // gives 40.
        const std::string_view text = internal::TrimBlanks(StoredText(raw_, entry.label));
        qualities.reserve(text.size());
        for (const char character : text) {
            const auto quality = static_cast<uint8_t>(character - 33);
            qualities.push_back(std::min(quality, MAX_QUALITY));
        }
    }
    return Orient(std::move(qualities), raw_, ownField, entry.perPulse, aligned, exciseSoftClips);
}

std::vector<uint8_t> BamRecord::FetchUInt8s(RecordTagId tag, bool aligned, bool exciseSoftClips) const
{
    return FetchArray<uint8_t>(raw_, tag, "uint8_t", aligned, exciseSoftClips);
}

Data::Frames BamRecord::FetchRawFrames(RecordTagId tag) const
{
    const auto& entry = RecordTagTableEntry(tag);
    auto value = raw_.TagValue(entry.label);
    Data::Frames frames;
    if (value.IsEmpty()) return frames;
    // 8-bit codes are widened unchanged with no codec; an array of the Frames element type is
    // taken as is.
    if (const auto* codes = value.GetIf<std::vector<uint8_t>>()) return Data::Frames(codes->begin(), codes->end());
    if (!TakeArray(value, frames)) internal::ThrowWrongTagType(raw_, entry.label, FRAMES_ARRAY_TYPES);
    return frames;
}

Data::Frames BamRecord::FetchFrames(RecordTagId tag, bool aligned, bool exciseSoftClips) const
{
    const auto& entry = RecordTagTableEntry(tag);
    auto value = raw_.TagValue(entry.label);
    Data::Frames frames;
    if (value.IsEmpty()) return frames;
    if (const auto* codes = value.GetIf<std::vector<uint8_t>>()) {
        // Only 8-bit codes need the read group, so an unknown "RG" affects only them.
        EncoderOf(ReadGroupRef(), entry.label).Decode(*codes, frames);
    } else if (!TakeArray(value, frames)) {
        internal::ThrowWrongTagType(raw_, entry.label, FRAMES_ARRAY_TYPES);
    }
    return Orient(std::move(frames), raw_, false, entry.perPulse, aligned, exciseSoftClips);
}

std::vector<float> BamRecord::FetchPhotons(RecordTagId tag, bool aligned, bool exciseSoftClips) const
{
    const auto& entry = RecordTagTableEntry(tag);
    const auto value = raw_.TagValue(entry.label);
    if (value.IsEmpty()) return {};
    const auto* stored = value.GetIf<std::vector<uint16_t>>();
    if (stored == nullptr) internal::ThrowWrongTagType(raw_, entry.label, "a uint16_t array");
    return Orient(DecodePhotons(*stored), raw_, false, entry.perPulse, aligned, exciseSoftClips);
}

std::vector<uint32_t> BamRecord::FetchUInt32s(RecordTagId tag, bool aligned, bool exciseSoftClips) const
{
    return FetchArray<uint32_t>(raw_, tag, "uint32_t", aligned, exciseSoftClips);
}

void BamRecord::BuildPulseToBaseMap()
{
    // The map is built once. It stays as built until ResetDerivedData or a copy assignment drops
    // it, even if the raw record changes.
    if (pulseToBase_) return;
    if (!raw_.HasTagById(RecordTagId::pc))
        internal::ThrowRecordError("cannot calculate pulse2base mapping without 'pc' tag.");
    // "pc" is kept in native orientation, so its stored text is what FetchBases gives.
    const std::string_view pulseCalls = StoredText(raw_, RecordTagTableEntry(RecordTagId::pc).label);
    // Filled a block at a time: setting bit by bit costs more than fetching the calls.
    using Block = boost::dynamic_bitset<>::block_type;
    constexpr std::size_t BLOCK_BITS = boost::dynamic_bitset<>::bits_per_block;
    auto map = std::make_unique<boost::dynamic_bitset<>>();
    map->reserve(pulseCalls.size());
    Block block = 0;
    for (std::size_t i = 0; i < pulseCalls.size(); ++i) {
        // Bit i goes to position i % BLOCK_BITS of its block. dynamic_bitset::append adds a block
        // lowest bit first, so the bit order matches the pulse order.
        if (pulseCalls[i] >= 'A' && pulseCalls[i] <= 'Z') block |= Block{1} << (i % BLOCK_BITS);
        if (i % BLOCK_BITS == BLOCK_BITS - 1) {
            map->append(block);
            block = 0;
        }
    }
    if (pulseCalls.size() % BLOCK_BITS != 0) map->append(block);
    // Drops the unused high bits of the last partial block. For "AcG", bits 0 and 2 are set and
    // the size is 3.
    map->resize(pulseCalls.size());
    pulseToBase_ = std::move(map);
}

const boost::dynamic_bitset<>& BamRecord::PulseToBaseMap()
{
    BuildPulseToBaseMap();
    return *pulseToBase_;
}

}  // namespace Veskor::BAM
