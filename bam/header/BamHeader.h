#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bam/header/HeaderComments.h"
#include "bam/header/ProgramRecord.h"
#include "bam/header/ReadGroupRecord.h"
#include "bam/header/SequenceRecord.h"

struct sam_hdr_t;

namespace Veskor::BAM {

// Shared handle to one SAM header: @HD values, reference sequences, read groups and programs
// (both ordered by id) and comments. Copies share the data and see each other's changes;
// DeepCopy makes an independent header; a moved-from header is only to be assigned or destroyed. Not locked: change it before sharing it across threads.
class BamHeader
{
public:
    class BamHeaderPrivate;

    // A new, empty header.
    BamHeader();

    // Parses SAM header text. Throws std::out_of_range for a field under three characters or an
    // unknown platform model, std::runtime_error for a bad @HD vk version, and the read-group
    // and program parsing errors.
    explicit BamHeader(std::string_view samText);

    // Parses the text of an htslib header, which is only read. Throws std::runtime_error for a
    // null pointer, and the errors of the text constructor.
    explicit BamHeader(const sam_hdr_t* header);

    // Parses the text of an htslib header and takes the text over, without a copy: the comments
    // stay in it. The htslib header is left without text (also when parsing fails) and is still
    // the caller's. Throws as the text constructor.
    static BamHeader TakingTextOf(sam_hdr_t& header);

    // Applies one @HD line to this header. Throws as the text constructor does for @HD.
    void ParseHdLine(const std::string& line);

    // An independent copy of every field. Does not fail.
    BamHeader DeepCopy() const;

    // The whole header as SAM text, every line ending in "\n", starting with an @HD line that
    // fills in default values. Throws the read groups' encoding errors.
    std::string ToSam() const;
    // The same text without its @CO lines, which ToSam writes last, after all the others.
    std::string ToSamWithoutComments() const;

    // The @HD values as stored (copies); empty when absent.
    std::string SamVersion() const;
    std::string VkVersion() const;
    std::string SortOrder() const;
    void SetSamVersion(std::string version);
    void SetVkVersion(std::string version);
    void SetSortOrder(std::string sortOrder);

    // Copies of all read groups in ascending id order.
    std::vector<ReadGroupRecord> ReadGroups() const;
    // A copy of the read group with this id. Throws std::runtime_error for an unknown id.
    ReadGroupRecord ReadGroup(const std::string& id) const;
    // The stored read group with this id, without a copy, for per-record lookups; valid while
    // this header's data lives and its read groups are not replaced. Throws as ReadGroup.
    const ReadGroupRecord& ReadGroupRef(const std::string& id) const;
    bool HasReadGroup(const std::string& id) const;
    // Stores the read group under its id, replacing one with the same id.
    void AddReadGroup(ReadGroupRecord readGroup);
    // Replaces all read groups; of two with the same id the later one stays.
    void SetReadGroups(std::vector<ReadGroupRecord> readGroups);

    // Copies of all programs in ascending id order.
    std::vector<ProgramRecord> Programs() const;
    bool HasProgram(const std::string& id) const;
    // Stores the program under its id, replacing one with the same id entirely.
    void AddProgram(ProgramRecord program);

    // Copies of the @CO texts in order.
    std::vector<std::string> Comments() const;
    // The @CO texts without copies: valid while this header's data lives and gets no comment.
    const HeaderComments& CommentList() const;
    void AddComment(std::string_view comment);

    // The sequences in the order they were first added.
    std::vector<SequenceRecord> Sequences() const;
    // Appends the sequence unless one of the same name is present; returns whether it was added.
    bool AddSequence(SequenceRecord sequence);
    bool HasSequence(const std::string& name) const;
    // Position of the named sequence in Sequences(), -1 when there is none.
    int32_t SequenceId(const std::string& name) const;

    // Header-level tags that parsing, writing and merging leave alone; copied by DeepCopy.
    std::map<std::string, std::string> ExtraTags() const;
    void SetExtraTags(std::map<std::string, std::string> tags);

    // Adds the other header's missing read groups and programs and appends its comments.
    // Throws std::runtime_error, changing nothing, when the sort orders differ, either vk version
    // is below the minimum (or does not parse), or coordinate-sorted sequence lists differ.
    BamHeader& Merge(const BamHeader& other);
    BamHeader& operator+=(const BamHeader& other) { return Merge(other); }

private:
    explicit BamHeader(std::shared_ptr<BamHeaderPrivate> data);
    // Parses the text in `text` (size bytes) and keeps the buffer for the comments in it.
    BamHeader(HeaderComments::Text text, std::size_t size);

    std::shared_ptr<BamHeaderPrivate> d_;
};

}  // namespace Veskor::BAM
