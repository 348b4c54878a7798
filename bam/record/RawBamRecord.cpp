/*
 * Owns one htslib record and edits its data buffer in place: name, CIGAR, packed sequence,
 * qualities and the aux block sit back to back, and every setter rewrites its own byte range
 * through ResizeDataRange. That call grows the buffer with realloc to a power of two
 * (ReserveRecordData) and moves the bytes after the range. Beside the record lives an index of aux
 * field offsets. RebuildTagIndex fills it, and appends and deletes adjust it without a rescan. An
 * empty index over a non-empty aux block means it was never built, and lookups then scan instead.
 * A moved-from object reads a per-thread empty record and gets a fresh one of its own on its first
 * mutable access.
 */
#include "bam/record/RawBamRecord.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "bam/header/BamErrors.h"
#include "bam/record/AuxFieldScan.h"
#include "bam/record/ClipTagBlock.h"
#include "bam/record/HtslibVersion.h"
#include "bam/record/RecordError.h"
#include "core/utility/ErrorText.h"
#include "core/utility/ResourceLimits.h"
#include "core/utility/StringUtils.h"
#include "core/utility/ThreadScratch.h"

namespace Veskor::BAM {
namespace {

using internal::TagCode;

// Room kept in the tag index by ResetToEmpty, so that a record's first tags are indexed without
// reallocating.
constexpr std::size_t INDEX_RESERVE = 32;

// Bytes before the aux block: the name field, 4 per CIGAR word, half a byte per base rounded up,
// and one quality byte per base. For example, l_qname 8, n_cigar 2 and l_qseq 5 give 8 + 8 + 3 + 5
// = 24.
std::size_t AuxStart(const bam1_t& record)
{
    const auto& core = record.core;
    return static_cast<std::size_t>(core.l_qname) + 4 * static_cast<std::size_t>(core.n_cigar) +
           (static_cast<std::size_t>(core.l_qseq) + 1) / 2 + static_cast<std::size_t>(core.l_qseq);
}

// Per-thread buffer for the encoded value of a tag being added or edited.
std::vector<uint8_t>& EncodeScratch()
{
    // Every call on the thread gets the same vector, cleared, so its contents last only until the
    // next EncodeScratch call on that thread.
    auto& scratch = Utility::ThreadScratch<std::vector<uint8_t>>::Get();
    scratch.clear();
    return scratch;
}

// What a moved-from record shows to readers until it is written again. One per thread: a writer
// that updates derived core fields (the bin) of what it writes must not race on a shared one.
const RawBamRecord& EmptyRawRecord()
{
    struct Empty;
    return Utility::ThreadScratch<RawBamRecord, Empty>::Get();
}

// bam_dup1 of `record`; null where it failed for anything but memory, which it throws.
bam1_t* DuplicateRecord(const bam1_t& record)
{
    // Cleared first so that ThrowIfMemoryExhausted sees only an errno that bam_dup1 itself set.
    errno = 0;
    bam1_t* copy = bam_dup1(&record);
    if (copy == nullptr) Utility::ThrowIfMemoryExhausted(errno);
    return copy;
}

}  // namespace

std::vector<Data::CigarOperation> CigarOperationsFromWords(std::span<const uint32_t> words)
{
    std::vector<Data::CigarOperation> operations;
    operations.reserve(words.size());
    // Each word holds the operation in its low 4 bits and the length in its upper 28. For example,
    // word 0x54 gives length 5 with operation 4, the soft clip.
    for (const uint32_t word : words) operations.emplace_back(static_cast<int>(word & 0xFu), word >> 4);
    return operations;
}

RawBamRecord::RawBamRecord() { ResetToEmpty(); }

RawBamRecord::RawBamRecord(const bam1_t& record) : record_{DuplicateRecord(record)}
{
    if (!record_)
        internal::ThrowRecordError("could not copy data from record '" + Utility::EscapedText(bam_get_qname(&record)) +
                                   "'");
    // The copy's bytes are scanned into the index, so a malformed aux block throws here.
    RebuildTagIndex();
}

// The index is copied, not rebuilt, because the duplicate has the same bytes and so the same
// offsets.
RawBamRecord::RawBamRecord(const RawBamRecord& other)
    : record_{DuplicateRecord(*other.HtslibRecord())}
    , tagIndex_{other.tagIndex_}
{
    if (!record_)
        internal::ThrowRecordError("could not copy data from record '" + Utility::EscapedText(other.Name()) + "'");
}

RawBamRecord::RawBamRecord(RawBamRecord&& other) noexcept = default;
RawBamRecord& RawBamRecord::operator=(RawBamRecord&& other) noexcept = default;
RawBamRecord::~RawBamRecord() = default;

RawBamRecord& RawBamRecord::operator=(const RawBamRecord& other)
{
    if (this == &other) return *this;
    // A moved-from target has no record for bam_copy1 to write into, so it gets an empty one
    // first.
    if (!record_) ResetToEmpty();
    errno = 0;
    if (bam_copy1(record_.get(), other.HtslibRecord()) == nullptr) {
        Utility::ThrowIfMemoryExhausted(errno);
        internal::ThrowRecordError("could not copy data from record '" + Utility::EscapedText(other.Name()) + "'");
    }
    tagIndex_ = other.tagIndex_;
    return *this;
}

void RawBamRecord::ResetToEmpty()
{
    // bam_init1's record (calloc'd), from malloc and zeroed here: calloc takes an arena's lock on
    // every call, which the threads making records contend for, where malloc serves a block this
    // small from the thread's own cache. bam_destroy1 frees it as it frees its own.
    std::unique_ptr<bam1_t, HtslibRecordDeleter> fresh{static_cast<bam1_t*>(std::malloc(sizeof(bam1_t)))};
    // The unique_ptr already owns the block, so it is freed if a later step throws.
    if (!fresh) throw std::bad_alloc{};
    std::memset(fresh.get(), 0, sizeof(bam1_t));
    auto& core = fresh->core;
    // Unmapped flag and -1 positions and ids match what the header documents for an empty record.
    core.flag = BAM_FUNMAP;
    core.pos = -1;
    core.tid = -1;
    core.mpos = -1;
    core.mtid = -1;
    core.qual = 255;
    record_ = std::move(fresh);
    tagIndex_.clear();
    tagIndex_.reserve(INDEX_RESERVE);
    // Runs after record_ is set, because SetName goes through HtslibRecord. An empty name still
    // takes a 4-byte field: one NUL plus 3 padding NULs.
    SetName("");
}

bam1_t* RawBamRecord::HtslibRecord()
{
    if (!record_) ResetToEmpty();
    return record_.get();
}

// The const form never allocates. A moved-from object answers from the thread's empty record.
const bam1_t* RawBamRecord::HtslibRecord() const { return record_ ? record_.get() : EmptyRawRecord().record_.get(); }

std::string RawBamRecord::Name() const { return std::string{NameView()}; }

std::string_view RawBamRecord::NameView() const
{
    const bam1_t* record = HtslibRecord();
    if (record->core.l_qname == 0 || record->data == nullptr) return {};
    const char* name = bam_get_qname(record);
    // strnlen stops at l_qname, so a name field without a NUL stays inside its bytes.
    return {name, strnlen(name, record->core.l_qname)};
}

void RawBamRecord::ReserveData(std::size_t length) { internal::ReserveRecordData(*HtslibRecord(), length); }

// Requires offset + oldLength <= l_data. With l_data 40, offset 4, oldLength 8 and newLength 12,
// the 28 tail bytes move from offset 12 to offset 16 and l_data becomes 44.
uint8_t* RawBamRecord::ResizeDataRange(std::size_t offset, std::size_t oldLength, std::size_t newLength)
{
    bam1_t* record = HtslibRecord();
    const auto dataLength = static_cast<std::size_t>(record->l_data);
    const std::size_t tail = dataLength - offset - oldLength;
    const std::size_t resized = dataLength - oldLength + newLength;
    // Reserve comes before the move because realloc may relocate data. The pointers below are
    // taken from record->data only after it.
    ReserveData(resized);
    // memmove, since the old and new places of the tail can overlap.
    if (tail > 0) std::memmove(record->data + offset + newLength, record->data + offset + oldLength, tail);
    record->l_data = static_cast<int>(resized);
    return record->data + offset;
}

void RawBamRecord::SetName(std::string_view name)
{
    bam1_t* record = HtslibRecord();
    // Pads the name plus its NUL up to a multiple of 4 with 1 to 4 more NULs. "ab" takes 1 padding
    // byte for a 4-byte field; "abc" takes 4 for an 8-byte field.
    const std::size_t padding = 4 - ((name.size() + 1) % 4);
    const std::size_t fieldLength = name.size() + 1 + padding;
    uint8_t* field = ResizeDataRange(0, record->core.l_qname, fieldLength);
    if (!name.empty()) std::memcpy(field, name.data(), name.size());
    std::memset(field + name.size(), 0, 1 + padding);
    record->core.l_qname = static_cast<uint16_t>(fieldLength);
    record->core.l_extranul = static_cast<uint8_t>(padding);
}

std::vector<Data::CigarOperation> RawBamRecord::CigarData() const
{
    return internal::RecordCigar(*this, HtslibHandlesLongCigars());
}

void RawBamRecord::SetCigarData(std::span<const Data::CigarOperation> operations)
{
    bam1_t* record = HtslibRecord();
    // The CIGAR words start right after the name field and take 4 bytes each, so the old range is
    // 4 * n_cigar bytes long.
    uint8_t* words = ResizeDataRange(record->core.l_qname, 4 * static_cast<std::size_t>(record->core.n_cigar),
                                     4 * operations.size());
    for (std::size_t i = 0; i < operations.size(); ++i) {
        const uint32_t raw = operations[i].Raw();
        std::memcpy(words + 4 * i, &raw, sizeof raw);
    }
    record->core.n_cigar = static_cast<uint32_t>(operations.size());
}

void RawBamRecord::SetSequenceAndQualities(std::string_view bases, std::string_view qualities)
{
    const std::size_t length = bases.size();
    if (!qualities.empty() && qualities.size() != length) {
        internal::ThrowRecordError(
            Utility::ErrorText::Headless("if qualities are provided, the length must match the sequence length:")
                .Line("sequence length", std::to_string(length))
                .Line("qualities length", std::to_string(qualities.size())));
    }
    bam1_t* record = HtslibRecord();
    // Sequence and qualities follow the name and the CIGAR. The replaced range covers the old
    // packed bases and the old quality bytes together.
    const std::size_t offset = static_cast<std::size_t>(record->core.l_qname) + 4 * record->core.n_cigar;
    const auto oldLength = static_cast<std::size_t>(record->core.l_qseq);
    uint8_t* packed = ResizeDataRange(offset, (oldLength + 1) / 2 + oldLength, (length + 1) / 2 + length);

    // Two bases per byte, the first in the high four bits. For example, "ACG" packs to 0x12 and
    // then 0x40, the last low half left zero.
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        packed[i / 2] = static_cast<uint8_t>(seq_nt16_table[static_cast<uint8_t>(bases[i])] << 4 |
                                             seq_nt16_table[static_cast<uint8_t>(bases[i + 1])]);
    }
    if (length % 2 == 1)
        packed[length / 2] = static_cast<uint8_t>(seq_nt16_table[static_cast<uint8_t>(bases.back())] << 4);

    uint8_t* quals = packed + (length + 1) / 2;
    // With no qualities, or a text that starts with NUL, every quality byte is 0xFF, the BAM mark
    // for missing qualities.
    if (qualities.empty() || qualities.front() == '\0') {
        std::memset(quals, 0xFF, length);
    } else {
        // Phred+33 text: for example, 'I' (73) stores 40.
        for (std::size_t i = 0; i < length; ++i) quals[i] = static_cast<uint8_t>(qualities[i] - 33);
    }
    record->core.l_qseq = static_cast<int32_t>(length);
}

void RawBamRecord::SetPackedSequenceAndQualities(std::span<const uint8_t> packed, std::size_t length,
                                                 std::span<const uint8_t> qualities)
{
    if (!qualities.empty() && qualities.size() != length) {
        internal::ThrowRecordError(
            Utility::ErrorText::Headless("if qualities are provided, the length must match the sequence length:")
                .Line("sequence length", std::to_string(length))
                .Line("qualities length", std::to_string(qualities.size())));
    }
    const std::size_t packedLength = (length + 1) / 2;
    // Too few packed bytes is a caller error, so it throws std::logic_error and not the record
    // error.
    if (packed.size() < packedLength) throw std::logic_error{"fewer packed bases than the sequence length"};
    bam1_t* record = HtslibRecord();
    const std::size_t offset = static_cast<std::size_t>(record->core.l_qname) + 4 * record->core.n_cigar;
    const auto oldLength = static_cast<std::size_t>(record->core.l_qseq);
    uint8_t* bases = ResizeDataRange(offset, (oldLength + 1) / 2 + oldLength, packedLength + length);
    // Guarded because a zero-length sequence may come with a null span.
    if (packedLength > 0) std::memcpy(bases, packed.data(), packedLength);
    uint8_t* quals = bases + packedLength;
    if (qualities.empty()) {
        std::memset(quals, 0xFF, length);
    } else {
        std::memcpy(quals, qualities.data(), length);
    }
    record->core.l_qseq = static_cast<int32_t>(length);
}

std::span<const uint8_t> RawBamRecord::AuxBlock() const
{
    const bam1_t* record = HtslibRecord();
    const std::size_t start = AuxStart(*record);
    // Empty when there is no buffer or no bytes lie past the fixed parts.
    if (record->data == nullptr || record->l_data <= 0 || static_cast<std::size_t>(record->l_data) <= start) return {};
    return {record->data + start, static_cast<std::size_t>(record->l_data) - start};
}

void RawBamRecord::RebuildTagIndex()
{
    tagIndex_.clear();
    const auto block = AuxBlock();
    try {
        internal::ForEachField(block, BamErrors::BamRecord, [this](uint16_t code, std::size_t start, std::size_t) {
            // Offsets skip the two name characters, so they point at the type letter, which is
            // what DecodeValue and bam_aux_del expect.
            tagIndex_.push_back({code, static_cast<int32_t>(start + 2)});
            return true;
        });
    } catch (...) {
        // A field that fails to parse leaves no partial index, and lookups fall back to scanning.
        tagIndex_.clear();
        throw;
    }
}

int32_t RawBamRecord::ScanForTag(uint16_t code) const
{
    int32_t offset = -1;
    internal::ForEachField(AuxBlock(), BamErrors::BamRecord, [&](uint16_t fieldCode, std::size_t start, std::size_t) {
        if (fieldCode == code) offset = static_cast<int32_t>(start + 2);
        // Returning false ends the walk at the first field with the code, as the index lookup also
        // returns its first match.
        return offset < 0;
    });
    return offset;
}

int32_t RawBamRecord::TagOffset(std::string_view name) const
{
    if (name.size() != 2)
        internal::ThrowRecordError("tag name (" + Utility::EscapedText(name) + ") must have 2 characters only");
    const uint16_t code = TagCode(name);
    // An index that was never built is not stored from a const call; a scan answers instead.
    if (tagIndex_.empty()) return ScanForTag(code);
    for (const auto& entry : tagIndex_) {
        if (entry.code == code) return entry.offset;
    }
    return -1;
}

bool RawBamRecord::HasTag(std::string_view name) const { return TagOffset(name) != -1; }

bool RawBamRecord::HasTagById(RecordTagId id) const
{
    const auto& entry = RecordTagTableEntry(id);
    // Looked up before the QUAL/SEQ test, so an id outside the table throws std::out_of_range
    // instead of returning false.
    if (id == RecordTagId::QUAL || id == RecordTagId::SEQ) return false;
    return HasTag(entry.label);
}

AuxTagValue RawBamRecord::TagValue(std::string_view name) const
{
    // Checked here so that a wrong length gives an empty value, where TagOffset would throw.
    if (name.size() != 2) return {};
    const int32_t offset = TagOffset(name);
    if (offset < 0) return {};
    return AuxTagCodec::DecodeValue(AuxBlock(), static_cast<std::size_t>(offset));
}

AuxTagValue RawBamRecord::TagValueById(RecordTagId id) const
{
    const auto& entry = RecordTagTableEntry(id);
    if (id == RecordTagId::QUAL || id == RecordTagId::SEQ) return {};
    return TagValue(entry.label);
}

std::optional<std::string_view> RawBamRecord::TagText(std::string_view name) const
{
    if (name.size() != 2) return std::nullopt;
    const int32_t offset = TagOffset(name);
    if (offset < 0) return std::nullopt;
    const auto block = AuxBlock();
    // Back to the name characters, the field start that NextFieldOffset walks from.
    const auto fieldStart = static_cast<std::size_t>(offset) - 2;
    // The tag value decoder's error, as TagValue would give.
    const std::size_t end = internal::NextFieldOffset(block, fieldStart, BamErrors::BamTagFormat);
    const auto body = block.subspan(static_cast<std::size_t>(offset), end - static_cast<std::size_t>(offset));
    // body[0] is the type letter; only "Z" and "H" hold text.
    if (body[0] != 'Z' && body[0] != 'H') internal::ThrowWrongTagType(*this, name, "text");
    return internal::TextOf(body);
}

AuxTagMap RawBamRecord::Tags() const { return AuxTagCodec::Decode(AuxBlock()); }

bool RawBamRecord::AppendTag(std::string_view name, const AuxTagValue& value)
{
    if (name.size() != 2)
        internal::ThrowRecordError("tag name (" + Utility::EscapedText(name) + ") must have 2 characters only");
    auto& bytes = EncodeScratch();
    AuxTagCodec::EncodeInto(value, AuxTagModifier::NONE, bytes);
    // A value that encodes to nothing adds no field and leaves the record as it was.
    if (bytes.empty()) return false;
    const char type = AuxTagCodec::TypeLetter(value, AuxTagModifier::NONE);
    bam1_t* record = HtslibRecord();
    // Room for the two name characters, the type letter and the value, reserved before the index
    // state is read and before the append.
    ReserveData(static_cast<std::size_t>(record->l_data) + 3 + bytes.size());
    // Taken before the append, because afterwards the aux block is no longer empty and an unbuilt
    // index could pass for a built one.
    const bool indexWasBuilt = IndexIsBuilt();
    // The appended field begins where the current aux block ends.
    const std::size_t fieldStart = AuxBlock().size();
    errno = 0;
    if (bam_aux_append(record, name.data(), type, static_cast<int>(bytes.size()), bytes.data()) != 0) {
        Utility::ThrowIfMemoryExhausted(errno);
        internal::ThrowRecordError("could not add tag '" + Utility::EscapedText(name) + "':", Name());
    }
    IndexAppendedField(name, fieldStart, indexWasBuilt);
    return true;
}

// An empty index counts as built only when there are no fields to index.
bool RawBamRecord::IndexIsBuilt() const { return !tagIndex_.empty() || AuxBlock().empty(); }

// When the index was never built, the rebuild indexes every field, including the new one.
void RawBamRecord::IndexAppendedField(std::string_view name, std::size_t fieldStart, bool indexWasBuilt)
{
    // Same result as a rebuild, without rescanning long text tags for their ends.
    if (indexWasBuilt)
        tagIndex_.push_back({TagCode(name), static_cast<int32_t>(fieldStart + 2)});
    else
        RebuildTagIndex();
}

void RawBamRecord::DeleteField(std::string_view name, int32_t offset)
{
    bam1_t* record = HtslibRecord();
    const auto block = AuxBlock();
    const auto fieldStart = static_cast<std::size_t>(offset) - 2;
    // Measured before bam_aux_del, which shifts the following bytes, so the later index offsets
    // move back by this length.
    const auto fieldLength =
        static_cast<int32_t>(internal::NextFieldOffset(block, fieldStart, BamErrors::BamRecord) - fieldStart);
    errno = 0;
    // bam_aux_del takes a pointer to the field's type letter, which is what offset gives.
    if (bam_aux_del(record, const_cast<uint8_t*>(block.data()) + offset) != 0) {
        Utility::ThrowIfMemoryExhausted(errno);
        internal::ThrowRecordError("could not remove tag '" + Utility::EscapedText(name) + "':", Name());
    }
    std::erase_if(tagIndex_, [offset](const TagIndexEntry& entry) { return entry.offset == offset; });
    for (auto& entry : tagIndex_) {
        // For example, with fields at offsets 2, 10 and 18, deleting the one at 10 with length 8
        // leaves 2 and 10.
        if (entry.offset > offset) entry.offset -= fieldLength;
    }
}

bool RawBamRecord::AddTag(std::string_view name, const AuxTagValue& value)
{
    // The length test comes first and short-circuits, so a wrong name returns false instead of
    // making TagOffset throw.
    if (name.size() != 2 || TagOffset(name) != -1) return false;
    return AppendTag(name, value);
}

void RawBamRecord::ReplaceTag(std::string_view name, const AuxTagValue& value, bool removeOld)
{
    // Encode and make room first, so that a refused value or a failed allocation leaves the old
    // tag in place instead of losing it.
    auto& bytes = EncodeScratch();
    AuxTagCodec::EncodeInto(value, AuxTagModifier::NONE, bytes);
    const char type = AuxTagCodec::TypeLetter(value, AuxTagModifier::NONE);
    bam1_t* record = HtslibRecord();
    ReserveData(static_cast<std::size_t>(record->l_data) + 3 + bytes.size());

    // Read before the delete, for the same reason as in AppendTag.
    const bool indexWasBuilt = IndexIsBuilt();
    // removeOld is true only for a present tag, so TagOffset gives a real offset here.
    if (removeOld) DeleteField(name, TagOffset(name));
    const std::size_t fieldStart = AuxBlock().size();
    errno = 0;
    if (bam_aux_append(record, name.data(), type, static_cast<int>(bytes.size()), bytes.data()) != 0) {
        // The old field is already gone, so the index is emptied and later lookups scan the block.
        tagIndex_.clear();
        Utility::ThrowIfMemoryExhausted(errno);
        internal::ThrowRecordError("could not add tag '" + Utility::EscapedText(name) + "':", Name());
    }
    IndexAppendedField(name, fieldStart, indexWasBuilt);
}

void RawBamRecord::EditTag(std::string_view name, const AuxTagValue& value)
{
    if (name.size() != 2 || TagOffset(name) == -1) return;
    ReplaceTag(name, value, true);
}

void RawBamRecord::CreateOrEditTag(RecordTagId id, const AuxTagValue& value)
{
    const auto& entry = RecordTagTableEntry(id);
    if (id == RecordTagId::QUAL || id == RecordTagId::SEQ)
        internal::ThrowRecordError("QUAL and SEQ are record fields, not tags");
    // Present or not decides whether the old field is deleted before the new one is appended.
    ReplaceTag(entry.label, value, TagOffset(entry.label) != -1);
}

void RawBamRecord::RemoveTag(std::string_view name)
{
    if (name.size() != 2) return;
    const int32_t offset = TagOffset(name);
    if (offset < 0) return;
    const bool indexWasBuilt = IndexIsBuilt();
    DeleteField(name, offset);
    // An index that was never built stays empty after DeleteField, so a rebuild indexes the
    // remaining fields.
    if (!indexWasBuilt) RebuildTagIndex();
}

void RawBamRecord::SetTags(const AuxTagMap& tags) { SetAuxBlock(AuxTagCodec::EncodeBlock(tags)); }

void RawBamRecord::SetAuxBlock(std::span<const uint8_t> block)
{
    const bam1_t* record = HtslibRecord();
    const std::size_t start = AuxStart(*record);
    // The aux block runs from AuxStart to l_data, and all of it is replaced.
    uint8_t* aux = ResizeDataRange(start, static_cast<std::size_t>(record->l_data) - start, block.size());
    if (!block.empty()) std::memcpy(aux, block.data(), block.size());
    RebuildTagIndex();
}

namespace internal {

void ReserveRecordData(bam1_t& record, std::size_t length)
{
    // Nothing happens when the capacity already suffices, so repeated reserves are cheap.
    if (length <= record.m_data) return;
    const auto name = [&record] {
        return record.core.l_qname > 0 && record.data != nullptr ? std::string{bam_get_qname(&record)} : std::string{};
    };
    // l_data is an int, so the data may not exceed INT_MAX bytes.
    if (length > static_cast<std::size_t>(INT_MAX))
        internal::ThrowRecordError("read would grow beyond the BAM size limit:", name());
    // htslib frees the buffer with free(), so it grows with realloc().
    const std::size_t capacity = std::bit_ceil(length);
    auto* grown = static_cast<uint8_t*>(std::realloc(record.data, capacity));
    if (grown == nullptr) Utility::ThrowMemoryExhausted();
    record.data = grown;
    record.m_data = static_cast<uint32_t>(capacity);
}

std::vector<Data::CigarOperation> RecordCigar(const RawBamRecord& record, bool htslibHandlesLongCigars)
{
    const bam1_t* raw = record.HtslibRecord();
    const std::span<const uint32_t> words{bam_get_cigar(raw), raw->core.n_cigar};
    // Looks for a placeholder CIGAR on a placed record: the first operation is a soft clip as long
    // as the whole read. The SAM specification uses that form when the real CIGAR is stored in
    // "CG".
    if (!htslibHandlesLongCigars && !words.empty() && raw->core.tid >= 0 && raw->core.pos >= 0 &&
        (words.front() & 0xFu) == BAM_CSOFT_CLIP && static_cast<int64_t>(words.front() >> 4) == raw->core.l_qseq) {
        const auto stored = record.TagValue("CG");
        // "CG" is used only when it decodes as a non-empty uint32 array. Otherwise the stored
        // words are returned.
        if (const auto* longCigar = stored.GetIf<std::vector<uint32_t>>(); longCigar != nullptr && !longCigar->empty())
            return CigarOperationsFromWords(*longCigar);
    }
    return CigarOperationsFromWords(words);
}

}  // namespace internal

}  // namespace Veskor::BAM
