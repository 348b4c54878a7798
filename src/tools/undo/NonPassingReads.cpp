/*
 * Loads a non-passing BAM input into a sorted in-memory list of cut ranges, checked against its
 * index, and answers whether a segment read or an index row lies within one of them. The
 * constructor reads the records in file order and requires each hole number to match the index row
 * by row, with equal counts. Add records each read that has a read group, and Seal sorts the list
 * and refuses overlaps. Both lookups rely on that sort order: each is a binary search by read
 * group, hole number and, for Covers, strand.
 */
#include "src/tools/undo/NonPassingReads.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "bam/header/ReadGroupId.h"
#include "bam/io/BamReader.h"
#include "src/tools/undo/StitchRecords.h"

namespace Veskor::Deconcat {
namespace {

// The index number of a record's read group; nothing without one.
std::optional<int32_t> ReadGroupNumberOf(const BAM::BamRecord& record)
{
    const auto id = record.Raw().TagText("RG");
    // An absent or empty RG tag gives no number, so Add skips the read and it is never covered.
    if (!id || id->empty()) return std::nullopt;
    return BAM::ReadGroupIdNumber(std::string{*id});
}

}  // namespace

void NonPassingReads::ThrowDisagrees(const BAM::BamReader& reader, const std::string& indexName, uint32_t numReads,
                                     std::size_t row)
{
    // The mismatch error names the row counting from 0, alongside the index's own row count.
    reader.RequireWhole();
    throw std::runtime_error{Utility::ErrorText::Headless(
                                 "index does not match BAM file: the non-passing input differs "
                                 "from its index at row " +
                                 std::to_string(row) + " (the index lists " + Utility::Counted(numReads, "row") + "):")
                                 .File(reader.FileName())
                                 .Name("index", indexName)};
}

std::map<int32_t, NameStrand> NonPassingReads::ReadGroupStrands(const BAM::BamHeader& header)
{
    std::map<int32_t, NameStrand> strands;
    for (const BAM::ReadGroupRecord& readGroup : header.ReadGroups()) {
        // A read group without a strand maps to OTHER; two groups with the same id number leave
        // the last one's strand.
        NameStrand strand = NameStrand::OTHER;
        if (readGroup.Strand())
            strand = *readGroup.Strand() == BAM::Strand::FORWARD ? NameStrand::FORWARD : NameStrand::REVERSE;
        strands[BAM::ReadGroupIdNumber(readGroup.Id())] = strand;
    }
    return strands;
}

NonPassingReads::NonPassingReads(const Utility::PinnedInput& file, const BAM::VkiRawData& index,
                                 BAM::ReaderThreads threads)
{
    const std::string& fileName = file.FileName();
    const std::vector<int32_t>& holeNumbers = index.basicData.holeNumber;
    reads_.reserve(holeNumbers.size());
    BAM::BamReader reader{file, threads};
    const std::map<int32_t, NameStrand> readGroupStrands = ReadGroupStrands(reader.Header());
    BAM::BamRecord record;
    std::size_t read = 0;
    for (; reader.GetNext(record); ++read) {
        // This also catches a file longer than the index: an index of 3 rows with a 4th record
        // fails at row 3.
        if (read >= holeNumbers.size() || record.HoleNumber() != holeNumbers[read])
            ThrowDisagrees(reader, index.fileName, index.numReads, read);
        Add(record, readGroupStrands);
    }
    // A file shorter than the index ends early; read is then the first row with no record.
    if (read != holeNumbers.size()) ThrowDisagrees(reader, index.fileName, index.numReads, read);
    Seal(fileName);
}

void NonPassingReads::Add(const BAM::BamRecord& record, const std::map<int32_t, NameStrand>& readGroupStrands)
{
    // A read without a read group cannot be matched; writing it fails on its read group.
    const std::optional<int32_t> readGroup = ReadGroupNumberOf(record);
    if (!readGroup) return;
    const int32_t holeNumber = record.HoleNumber();
    const NameStrand strand = StrandOfName(record.Raw().NameView());
    const auto readGroupStrand = readGroupStrands.find(*readGroup);
    // True when the name's strand equals its read group's; a group absent from the header counts
    // as OTHER, so a name without a strand then matches.
    const bool strandOfReadGroup =
        strand == (readGroupStrand == readGroupStrands.end() ? NameStrand::OTHER : readGroupStrand->second);
    // The range split cut the read in: its query range, or from 0 for reads cut from there.
    const std::optional<BAM::RecordType> sourceType = SourceTypeOf(record);
    if (sourceType && CutAtQueryPositions(*sourceType)) {
        reads_.push_back({*readGroup, holeNumber, strand, strandOfReadGroup, record.QueryStart(), record.QueryEnd()});
    } else {
        // Otherwise the whole sequence: a 5000-base read gives 0 to 5000.
        reads_.push_back({*readGroup, holeNumber, strand, strandOfReadGroup, 0, record.Raw().SequenceLength()});
    }
}

void NonPassingReads::Seal(const std::string& fileName)
{
    // Sorting by start within one ZMW and strand means any overlap shows between neighbours, and
    // the lookups' equal_range needs this key order.
    std::sort(reads_.begin(), reads_.end(), [](const Read& a, const Read& b) {
        return std::tie(a.readGroup, a.holeNumber, a.strand, a.start) <
               std::tie(b.readGroup, b.holeNumber, b.strand, b.start);
    });
    // Each read is copied as it stands: one held twice would come back twice.
    for (std::size_t i = 1; i < reads_.size(); ++i) {
        const Read& before = reads_[i - 1];
        const Read& next = reads_[i];
        // Ranges are half-open: 0 to 100 then 100 to 200 pass, but a second read starting at 90
        // throws.
        if (next.readGroup == before.readGroup && next.holeNumber == before.holeNumber &&
            next.strand == before.strand && next.start < before.end)
            throw std::runtime_error{Utility::ErrorText::Headless("non-passing input holds reads of ZMW " +
                                                                  std::to_string(next.holeNumber) +
                                                                  " that overlap (a read stored twice, or two files "
                                                                  "merged):")
                                         .File(fileName)};
    }
}

bool NonPassingReads::Covers(int32_t readGroup, int32_t holeNumber, NameStrand strand, int32_t start, int32_t end) const
{
    // Searches on the sort key's prefix; the range must lie wholly within one read, so a read 0 to
    // 500 covers 100 to 300 but not 400 to 600.
    const auto read = [](const Read& a, const Read& b) {
        return std::tie(a.readGroup, a.holeNumber, a.strand) < std::tie(b.readGroup, b.holeNumber, b.strand);
    };
    const auto [first, last] =
        std::equal_range(reads_.begin(), reads_.end(), Read{readGroup, holeNumber, strand, false, 0, 0}, read);
    return std::any_of(first, last, [start, end](const Read& r) { return r.start <= start && end <= r.end; });
}

bool NonPassingReads::CoversIndexRow(int32_t readGroup, int32_t holeNumber, int32_t start, int32_t end) const
{
    // An index row has no strand, so the search ignores strand and accepts only reads whose name
    // strand agreed with their read group's.
    const auto zmw = [](const Read& a, const Read& b) {
        return std::tie(a.readGroup, a.holeNumber) < std::tie(b.readGroup, b.holeNumber);
    };
    const auto [first, last] = std::equal_range(reads_.begin(), reads_.end(),
                                                Read{readGroup, holeNumber, NameStrand::OTHER, false, 0, 0}, zmw);
    return std::any_of(first, last,
                       [start, end](const Read& r) { return r.strandOfReadGroup && r.start <= start && end <= r.end; });
}

bool NonPassingReads::Covers(const BAM::BamRecord& segmentRead) const
{
    // An empty list answers false without reading any tags; a segment read without a read group is
    // never covered.
    if (reads_.empty()) return false;
    const std::optional<int32_t> readGroup = ReadGroupNumberOf(segmentRead);
    return readGroup && Covers(*readGroup, segmentRead.HoleNumber(), StrandOfName(segmentRead.Raw().NameView()),
                               segmentRead.QueryStart(), segmentRead.QueryEnd());
}

}  // namespace Veskor::Deconcat
