#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <htslib/sam.h>

#include "bam/record/AuxTagCodec.h"
#include "bam/record/AuxTagValue.h"
#include "bam/record/RecordTag.h"
#include "core/data/CigarOperation.h"

namespace Veskor::BAM {

// Where one aux field starts: code = first name character * 256 + second, offset = position of the
// field's type letter from the first byte of the aux block.
struct TagIndexEntry
{
    uint16_t code;
    int32_t offset;
};

// The CIGAR operations of packed CIGAR words, in order. Throws std::runtime_error "[vkcore] CIGAR
// operation ERROR: ..." for an M operation.
std::vector<Data::CigarOperation> CigarOperationsFromWords(std::span<const uint32_t> words);

// Sole owner of one htslib record plus the index of its aux-tag offsets; the only code that edits the
// record's bytes. Errors are std::runtime_error "[vkbam] BAM record ERROR: ..." unless noted.
// A moved-from record is empty and may be read into again.
class RawBamRecord
{
public:
    // An empty record (see ResetToEmpty).
    RawBamRecord();

    // An independent copy of an htslib record; the index is built from its aux block.
    explicit RawBamRecord(const bam1_t& record);

    RawBamRecord(const RawBamRecord& other);
    RawBamRecord(RawBamRecord&& other) noexcept;
    // Throws "could not copy data from record '<name>'" when htslib cannot copy.
    RawBamRecord& operator=(const RawBamRecord& other);
    RawBamRecord& operator=(RawBamRecord&& other) noexcept;
    ~RawBamRecord();

    // Replaces the record by a fresh one: flag 4, positions and reference ids -1, mapping quality
    // 255, empty name, no CIGAR, sequence or tags.
    void ResetToEmpty();

    // The htslib record, never null: readers fill it in place (then call RebuildTagIndex), writers
    // write it. The mutable form gives a moved-from object a fresh empty record first.
    bam1_t* HtslibRecord();
    const bam1_t* HtslibRecord() const;

    // The bytes allocated for its name, CIGAR, sequence, qualities and tags: what it holds of
    // memory beyond its fixed part.
    std::size_t DataCapacity() const noexcept { return record_ ? record_->m_data : 0; }

    // Core fields.
    uint16_t Flag() const { return HtslibRecord()->core.flag; }
    bool IsMapped() const { return (Flag() & BAM_FUNMAP) == 0; }
    bool IsReverseStrand() const { return (Flag() & BAM_FREVERSE) != 0; }
    int64_t Position() const { return HtslibRecord()->core.pos; }
    void SetPosition(int64_t position) { HtslibRecord()->core.pos = position; }
    int32_t ReferenceId() const { return HtslibRecord()->core.tid; }
    int32_t SequenceLength() const { return HtslibRecord()->core.l_qseq; }

    // The record name up to its first NUL.
    std::string Name() const;
    // The same where the record holds it, without a copy: valid until the record changes.
    std::string_view NameView() const;

    // Writes the name with one NUL and 1 to 4 further NULs so that the field is a multiple of 4.
    // Throws when the buffer cannot grow.
    void SetName(std::string_view name);

    // The CIGAR; from the "CG" tag when htslib cannot hold long CIGARs and the record stores one
    // there. Throws for an M operation.
    std::vector<Data::CigarOperation> CigarData() const;

    // Replaces the CIGAR words. Throws when the buffer cannot grow.
    void SetCigarData(std::span<const Data::CigarOperation> operations);

    // Replaces sequence and qualities (Phred+33 text, or empty for none). Throws when a non-empty
    // quality text differs in length from the bases, or when the buffer cannot grow.
    void SetSequenceAndQualities(std::string_view bases, std::string_view qualities);
    // The same from `length` bases packed as the record stores them (two to a byte, first base in
    // the high four bits) and quality values, not text (empty for none).
    void SetPackedSequenceAndQualities(std::span<const uint8_t> packed, std::size_t length,
                                       std::span<const uint8_t> qualities);

    // The aux block (all optional fields, back to back).
    std::span<const uint8_t> AuxBlock() const;

    // Rescans the aux block into the tag index. Throws for an unknown type or subtype letter and for
    // a field that runs past the block; the index is then left empty.
    void RebuildTagIndex();
    const std::vector<TagIndexEntry>& TagIndex() const noexcept { return tagIndex_; }

    // Offset of the tag's type letter in the aux block, or -1 when absent. Throws "tag name (<name>)
    // must have 2 characters only" for a name of another length.
    int32_t TagOffset(std::string_view name) const;
    bool HasTag(std::string_view name) const;
    // False for QUAL and SEQ. Throws std::out_of_range for an id outside the tag table.
    bool HasTagById(RecordTagId id) const;

    // The decoded tag value; empty when absent or when the name is not two characters long.
    AuxTagValue TagValue(std::string_view name) const;
    AuxTagValue TagValueById(RecordTagId id) const;

    // The text of a "Z" or "H" tag where it is stored, valid until the record changes; nothing when
    // the tag is absent or the name is not two characters long. Throws "tag <name> is not text
    // ...", with the read's line, for a tag of another type.
    std::optional<std::string_view> TagText(std::string_view name) const;

    // All tags by name.
    AuxTagMap Tags() const;

    // Appends the field at the end of the aux block, without looking for an existing one; the index
    // takes the new field. Returns false for a value that encodes to nothing. Throws for a name that
    // is not two characters long, for a value the codec refuses (the record is then unchanged) and
    // when memory runs out.
    bool AppendTag(std::string_view name, const AuxTagValue& value);

    // Appends the tag when absent; a present tag keeps its value. Returns whether it was added.
    // Throws as AppendTag.
    bool AddTag(std::string_view name, const AuxTagValue& value);

    // Replaces a present tag, which moves to the end of the aux block; nothing for an absent tag or
    // a name that is not two characters long. A failed encoding leaves the record unchanged.
    void EditTag(std::string_view name, const AuxTagValue& value);

    // EditTag when present, else AddTag, by the id's label. Throws for QUAL and SEQ.
    void CreateOrEditTag(RecordTagId id, const AuxTagValue& value);

    // Deletes a present tag; an absent tag or a name that is not two characters long is no error.
    void RemoveTag(std::string_view name);

    // Replaces the whole aux block by the encoded map (name order, empty values left out). Throws
    // as AuxTagCodec::EncodeBlock, leaving the record unchanged.
    void SetTags(const AuxTagMap& tags);

    // Replaces the whole aux block by encoded fields, as AuxBlock gives them. Throws as
    // RebuildTagIndex for malformed bytes, leaving the index empty, and when the buffer cannot grow.
    void SetAuxBlock(std::span<const uint8_t> block);

private:
    struct HtslibRecordDeleter
    {
        void operator()(bam1_t* record) const noexcept { bam_destroy1(record); }
    };

    // Resizes the data range [offset, offset + oldLength) to newLength bytes, moving what follows.
    uint8_t* ResizeDataRange(std::size_t offset, std::size_t oldLength, std::size_t newLength);
    void ReserveData(std::size_t length);
    int32_t ScanForTag(uint16_t code) const;
    void ReplaceTag(std::string_view name, const AuxTagValue& value, bool removeOld);
    bool IndexIsBuilt() const;
    void IndexAppendedField(std::string_view name, std::size_t fieldStart, bool indexWasBuilt);
    void DeleteField(std::string_view name, int32_t offset);

    std::unique_ptr<bam1_t, HtslibRecordDeleter> record_;
    std::vector<TagIndexEntry> tagIndex_;
};

namespace internal {

// Grows the data buffer of an htslib record to hold `length` bytes (to the next power of two).
// Throws "[vkbam] BAM record ERROR: ..." beyond the BAM size limit and when memory runs out.
void ReserveRecordData(bam1_t& record, std::size_t length);

// CigarData with the long-CIGAR decision given instead of taken from the linked htslib.
std::vector<Data::CigarOperation> RecordCigar(const RawBamRecord& record, bool htslibHandlesLongCigars);

}  // namespace internal

}  // namespace Veskor::BAM
