/*
 * Checks and scans the undo inputs before anything is stitched. RequireOneSplitRun compares the
 * two inputs' headers to confirm they come from one split run. ReadIndexOrder streams the input
 * index once to learn whether hole numbers ascend, and that result decides whether
 * RequireEachSegmentOnce loads every row to look for overlapping segment reads of one read group,
 * ZMW and strand. ZmwsNotTogether streams an index again to find ZMWs whose rows are split over
 * several runs.
 */
#include "src/tools/undo/UndoInputs.h"
#include "core/utility/ErrorText.h"

#include "bam/header/IndexFileName.h"
#include "bam/header/ReadGroupId.h"
#include "bam/io/VkiRowStream.h"
#include "src/tools/payload/CompanionName.h"
#include "src/tools/payload/SplitRunId.h"
#include "src/tools/payload/SplitTags.h"
#include "src/tools/undo/IndexRowStrands.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace Veskor::Deconcat {
namespace {

// The "tarno-split" program line of a header; nothing without one.
std::optional<BAM::ProgramRecord> SplitProgram(const BAM::BamHeader& header)
{
    // The first program line with the split id wins; any later line with the same id is not looked
    // at.
    for (const BAM::ProgramRecord& program : header.Programs())
        if (program.Id() == kSplitProgramId) return program;
    return std::nullopt;
}

// The program line as SAM text; nothing without one.
std::optional<std::string> SplitProgramLine(const BAM::BamHeader& header)
{
    const std::optional<BAM::ProgramRecord> program = SplitProgram(header);
    if (!program) return std::nullopt;
    // The whole line as SAM text, so two headers compare equal below only when their lines render
    // the same.
    return program->ToSam();
}

// The id of the split run that wrote a file; nothing for files written before runs had one.
std::optional<std::string> RunIdOf(const BAM::BamHeader& header)
{
    const std::optional<BAM::ProgramRecord> program = SplitProgram(header);
    if (!program) return std::nullopt;
    // A header with no program line and one whose line has no run id both give nothing here, so
    // they compare equal in RequireOneSplitRun.
    return SplitRunIdOf(program->Description());
}

// Ids are kept in header order, so the same read groups listed in another order compare unequal.
std::vector<std::string> ReadGroupIds(const BAM::BamHeader& header)
{
    std::vector<std::string> ids;
    for (const BAM::ReadGroupRecord& readGroup : header.ReadGroups()) ids.push_back(readGroup.Id());
    return ids;
}

}  // namespace

// Only builds the pins and index names: the companion's name comes from the input's, and its index
// name from the companion's own file name.
UndoInputFiles::UndoInputFiles(const std::string& inputName)
    : input{std::make_shared<const Utility::PinnedInput>(inputName)}
    , nonPassing{std::make_shared<const Utility::PinnedInput>(NonPassingName(inputName))}
    , inputIndex{BAM::IndexFileName(inputName)}
    , nonPassingIndex{BAM::IndexFileName(nonPassing->FileName())}
{}

void RequireOneSplitRun(const BAM::BamHeader& input, const std::string& inputName, const BAM::BamHeader& nonPassing,
                        const std::string& nonPassingName)
{
    const std::optional<std::string> program = SplitProgramLine(input);
    if (!program)
        throw std::runtime_error{
            Utility::ErrorText::Headless(
                "input was not written by tarno split (its header has no tarno-split program line):")
                .File(inputName)};
    std::string differs;
    // Checks go from the strongest evidence of two runs to the weakest, and only the first
    // difference found is reported; a companion without the program line differs at the second
    // check, since nothing never equals a line.
    if (RunIdOf(nonPassing) != RunIdOf(input)) {
        differs = "come from different split runs (their split run ids differ)";
    } else if (SplitProgramLine(nonPassing) != program) {
        differs = "come from different split runs (their tarno-split program lines differ)";
    } else if (ReadGroupIds(nonPassing) != ReadGroupIds(input)) {
        // No proof of two runs: a merge or reheader gives one run's read groups new ids.
        differs = "have different read groups (a merge or reheader may have renamed them)";
    }
    if (!differs.empty())
        throw std::runtime_error{Utility::ErrorText::Headless("input and its non-passing companion " + differs + ":")
                                     .File(inputName)
                                     .File(nonPassingName)};
}

IndexOrder ReadIndexOrder(const Utility::PinnedInput& index)
{
    BAM::VkiRowStream rows{index, BAM::VKI_HOLE_NUMBER};
    // Starts as ascending, so an empty index counts as ascending.
    IndexOrder order{rows.NumReads(), true};
    BAM::VkiRowStream::Row row;
    // The first row always passes against the minimum; the loop stops at the first fall without
    // reading on. Example: 5, 5, 7, 6 gives false at 6, and equal neighbours keep it true.
    for (int32_t before = std::numeric_limits<int32_t>::min(); order.ascending && rows.Next(row);
         before = row.holeNumber)
        order.ascending = before <= row.holeNumber;
    return order;
}

void RequireEachSegmentOnce(const IndexOrder& indexOrder, const BAM::BamHeader& header,
                            const std::shared_ptr<const Utility::PinnedInput>& file, const Utility::PinnedInput& index)
{
    if (indexOrder.ascending) return;
    const std::string& fileName = file->FileName();
    // Only a file out of order needs the read groups and ranges of every row: they are loaded
    // for this check alone.
    const auto checked = std::make_shared<const BAM::VkiRawData>(
        index, BAM::VKI_RG_ID | BAM::VKI_Q_START | BAM::VKI_Q_END | BAM::VKI_HOLE_NUMBER | BAM::VKI_FILE_OFFSET);
    const BAM::BasicData& rows = checked->basicData;
    // Row numbers sorted by read group, hole number, start and end, so the rows of one ZMW become
    // adjacent and in query order.
    std::vector<uint32_t> order(rows.holeNumber.size());
    std::iota(order.begin(), order.end(), 0U);
    const auto zmw = [&rows](uint32_t row) { return std::tie(rows.rgId[row], rows.holeNumber[row]); };
    const auto key = [&rows](uint32_t row) {
        return std::tie(rows.rgId[row], rows.holeNumber[row], rows.qStart[row], rows.qEnd[row]);
    };
    std::sort(order.begin(), order.end(), [&key](uint32_t a, uint32_t b) { return key(a) < key(b); });
    // Reads of one read group and ZMW that overlap may be its two strands, which the names alone
    // tell apart: those names are read, for the ZMWs that hold such reads.
    std::vector<uint64_t> named;
    // For each ZMW's run of rows, `end` holds the furthest end so far: a row overlaps when its
    // start lies before it. Example: 0_100 then 100_200 only touch; 0_100 then 50_80 overlap.
    for (std::size_t first = 0, last = 0; first < order.size(); first = last) {
        int32_t end = rows.qEnd[order[first]];
        bool overlap = false;
        for (last = first + 1; last < order.size() && zmw(order[last]) == zmw(order[first]); ++last) {
            overlap = overlap || rows.qStart[order[last]] < end;
            end = std::max(end, rows.qEnd[order[last]]);
        }
        // All rows of the ZMW are kept, since the overlap may lie between its two strands, which
        // only the names tell apart.
        if (overlap) named.insert(named.end(), order.begin() + first, order.begin() + last);
    }
    if (named.empty()) return;
    std::sort(named.begin(), named.end());
    // `strands` is indexed like `named`, as readKey uses it.
    const std::vector<NameStrand> strands = StrandsOfRows(file, checked, named);
    std::vector<std::size_t> byRead(named.size());
    std::iota(byRead.begin(), byRead.end(), std::size_t{0});
    // Adds the strand to the key, so the reads of one strand of a ZMW are adjacent and in query
    // order.
    const auto readKey = [&](std::size_t i) {
        const uint64_t row = named[i];
        return std::tie(rows.rgId[row], rows.holeNumber[row], strands[i], rows.qStart[row], rows.qEnd[row]);
    };
    std::sort(byRead.begin(), byRead.end(),
              [&readKey](std::size_t a, std::size_t b) { return readKey(a) < readKey(b); });
    // Comparing with the previous row alone suffices: until the first overlap, a strand's ranges
    // are disjoint and ascending, so the previous row has the furthest end. Equal ranges (a
    // segment stored twice) are caught as well, since start < end.
    for (std::size_t i = 1; i < byRead.size(); ++i) {
        const uint64_t before = named[byRead[i - 1]];
        const uint64_t row = named[byRead[i]];
        if (rows.rgId[row] != rows.rgId[before] || rows.holeNumber[row] != rows.holeNumber[before] ||
            strands[byRead[i]] != strands[byRead[i - 1]] || rows.qStart[row] >= rows.qEnd[before])
            continue;
        // The read as its name begins: movie and hole number.
        std::string read = "?/" + std::to_string(rows.holeNumber[row]);
        for (const BAM::ReadGroupRecord& readGroup : header.ReadGroups()) {
            if (BAM::ReadGroupIdNumber(readGroup.Id()) == rows.rgId[row])
                read = readGroup.MovieName() + "/" + std::to_string(rows.holeNumber[row]);
        }
        // Only the first overlapping pair in this order is reported, each range as start_end.
        throw std::runtime_error{
            Utility::ErrorText::Headless(
                "segment reads of one read overlap (a segment stored twice, or two splits merged): " +
                std::to_string(rows.qStart[before]) + "_" + std::to_string(rows.qEnd[before]) + " and " +
                std::to_string(rows.qStart[row]) + "_" + std::to_string(rows.qEnd[row]))
                .Read(read)
                .File(fileName)};
    }
}

std::vector<ReadGroupZmw> ZmwsNotTogether(const Utility::PinnedInput& index)
{
    // Each read group's ZMW once per run of its hole number, as (read group, hole number, run).
    std::vector<std::tuple<int32_t, int32_t, uint64_t>> places;
    BAM::VkiRowStream rows{index, BAM::VKI_RG_ID | BAM::VKI_HOLE_NUMBER};
    BAM::VkiRowStream::Row row;
    // `run` counts changes of hole number from the previous row, whatever the read group; the
    // first row stays in run 0.
    uint64_t run = 0;
    for (bool first = true; rows.Next(row); first = false) {
        if (!first && row.holeNumber != std::get<1>(places.back())) ++run;
        // Only the last entry is compared, so rows alternating between read groups within one run
        // leave duplicates, which the sort and unique remove.
        if (first || std::tie(row.rgId, row.holeNumber, run) != places.back())
            places.emplace_back(row.rgId, row.holeNumber, run);
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    std::vector<ReadGroupZmw> apart;
    // After sorting, the entries of one ZMW are adjacent; a second entry means a second run.
    // Example: holes 5, 5, 7, 5 give runs 0, 0, 1, 2, so hole 5 is listed. The back check lists a
    // ZMW once, however many runs it has.
    for (std::size_t i = 1; i < places.size(); ++i) {
        const ReadGroupZmw zmw{std::get<0>(places[i]), std::get<1>(places[i])};
        if (zmw == ReadGroupZmw{std::get<0>(places[i - 1]), std::get<1>(places[i - 1])} &&
            (apart.empty() || apart.back() != zmw))
            apart.push_back(zmw);
    }
    return apart;
}

}  // namespace Veskor::Deconcat
