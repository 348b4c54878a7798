#include "src/tools/undo/UndoWorkflow.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bam/header/BamFile.h"
#include "bam/header/BamHeader.h"
#include "bam/header/ReadGroupId.h"
#include "bam/io/BamReader.h"
#include "bam/io/IndexedBamWriter.h"
#include "bam/io/VkiRawData.h"
#include "bam/io/VkiRowStream.h"
#include "bam/io/VkiStreamedBamReader.h"
#include "bam/io/ZmwGroupQuery.h"
#include "core/logging/Logger.h"
#include "core/runfiles/OutputFile.h"
#include "core/runfiles/PinnedInput.h"
#include "core/utility/ErrorText.h"
#include "src/tools/payload/CompanionName.h"
#include "src/tools/payload/SplitTags.h"
#include "src/tools/run/OutputHeader.h"
#include "src/tools/run/RunFolders.h"
#include "src/tools/run/RunRefusals.h"
#include "src/tools/undo/NonPassingReads.h"
#include "src/tools/undo/NonPassingStream.h"
#include "src/tools/undo/PieceTiling.h"
#include "src/tools/undo/StitchRecords.h"
#include "src/tools/undo/UndoInputs.h"
#include "src/tools/undo/UndoRunFiles.h"
#include "src/tools/undo/UndoRunShape.h"
#include "src/tools/undo/UndoSettings.h"
#include "src/tools/undo/UndoWriter.h"

namespace Veskor::Deconcat {
namespace {

using BAM::BamRecord;
using Records = std::vector<BamRecord>;
using ZmwGroups = BAM::internal::QueryBase<Records>;

// One ZMW group split by strand into the forward, reverse and other lists (each in group order),
// leaving out the segment reads of reads that are in the non-passing file.
struct StrandLists
{
    Records forward;
    Records reverse;
    Records other;

    void Fill(Records& group, const NonPassingReads& nonPassing)
    {
        forward.clear();
        reverse.clear();
        other.clear();
        for (BamRecord& record : group) {
            if (nonPassing.Covers(record)) continue;
            switch (StrandOfName(record.Raw().NameView())) {
                case NameStrand::FORWARD: forward.push_back(std::move(record)); break;
                case NameStrand::REVERSE: reverse.push_back(std::move(record)); break;
                case NameStrand::OTHER: other.push_back(std::move(record)); break;
            }
        }
    }

    // The records of the three lists.
    int64_t Size() const noexcept { return static_cast<int64_t>(forward.size() + reverse.size() + other.size()); }

    // Hands each non-empty list, forward first, to `use`, one read at a time: strand keys in the
    // order they first appear (records of two movies that share a hole number are two reads), the
    // reads of one key (subreads) in query order.
    template <typename Use>
    void Take(Use&& use)
    {
        for (Records* list : {&forward, &reverse, &other}) {
            while (!list->empty()) {
                const std::string key{StrandKey(list->front().Raw().NameView())};
                Records strand;
                Records rest;
                for (BamRecord& record : *list) {
                    (StrandKey(record.Raw().NameView()) == key ? strand : rest).push_back(std::move(record));
                }
                *list = std::move(rest);
                for (Records& read : ReadsOfStrand(std::move(strand))) use(std::move(read));
            }
        }
    }
};

void LogZmwCounts(std::size_t overall, std::size_t toStitch)
{
    VK_LOG(Logging::LogLevel::DEBUG) << "Unique overall zmws: " << overall;
    VK_LOG(Logging::LogLevel::DEBUG) << "Zmws to stitch: " << toStitch;
}

// In ascending order, the distinct ZMWs of the input that hold a segment read outside the
// non-passing reads: a ZMW whose reads are all copied is not read. An index row tells no strand,
// so a ZMW whose strands share a read group is read whenever it has segment reads, and its reads
// are matched by name (NonPassingReads::CoversIndexRow). Chosen in one pass over the input's
// index: only the rows of ZMWs with a non-passing read can be covered.
std::vector<int32_t> ChooseZmws(const Utility::PinnedInput& inputIndex, const BAM::VkiRawData& nonPassingIndex,
                                const NonPassingReads& nonPassing)
{
    std::vector<int32_t> toStitch;
    std::vector<int32_t> nonPassingZmws = nonPassingIndex.basicData.holeNumber;
    std::sort(nonPassingZmws.begin(), nonPassingZmws.end());
    nonPassingZmws.erase(std::unique(nonPassingZmws.begin(), nonPassingZmws.end()), nonPassingZmws.end());
    BAM::VkiRowStream rows{inputIndex, BAM::VKI_RG_ID | BAM::VKI_Q_START | BAM::VKI_Q_END | BAM::VKI_HOLE_NUMBER};
    BAM::VkiRowStream::Row row;
    while (rows.Next(row)) {
        if (std::binary_search(nonPassingZmws.begin(), nonPassingZmws.end(), row.holeNumber) &&
            nonPassing.CoversIndexRow(row.rgId, row.holeNumber, row.qStart, row.qEnd))
            continue;
        if (toStitch.empty() || toStitch.back() != row.holeNumber) toStitch.push_back(row.holeNumber);
    }
    std::sort(toStitch.begin(), toStitch.end());
    toStitch.erase(std::unique(toStitch.begin(), toStitch.end()), toStitch.end());
    toStitch.shrink_to_fit();
    // A ZMW of the input left out has a non-passing read, so the two lists together hold the
    // ZMWs of both indexes.
    std::size_t nonPassingOnly = 0;
    for (const int32_t holeNumber : nonPassingZmws) {
        if (!std::binary_search(toStitch.begin(), toStitch.end(), holeNumber)) ++nonPassingOnly;
    }
    LogZmwCounts(toStitch.size() + nonPassingOnly, toStitch.size());
    return toStitch;
}

// Where the ZMW groups to stitch come from, and the non-passing reads that cover the segment
// reads of each group's ZMW.
class StitchSource
{
public:
    StitchSource() = default;
    StitchSource(const StitchSource&) = delete;
    StitchSource& operator=(const StitchSource&) = delete;
    virtual ~StitchSource() = default;

    // The next group to stitch; false after the last.
    bool NextGroup(Records& group) { return groups_->GetNext(group); }
    // The non-passing reads that can cover the segment reads of ZMW `holeNumber`, the group's last.
    virtual const NonPassingReads& CoverOf(int32_t holeNumber) = 0;
    // After the last group.
    virtual void GroupsDone() {}
    // The read groups' ZMWs whose records the groups hand out in pieces, ascending (ZmwsNotTogether).
    const std::vector<ReadGroupZmw>& ZmwsInPieces() const { return inPieces_; }

protected:
    std::unique_ptr<ZmwGroups> groups_;
    std::vector<ReadGroupZmw> inPieces_;
};

// The choice made ahead of the run from the whole non-passing file, read through for it before
// any output: for inputs whose ZMWs do not come in ascending order in both files, and for
// coordinate-sorted ones.
class StitchSourceAhead final : public StitchSource
{
public:
    StitchSourceAhead(const UndoInputFiles& files, bool coordinateSorted, BAM::ReaderThreads readerThreads)
    {
        std::vector<int32_t> toStitch;
        {
            const BAM::VkiRawData nonPassingIndex{files.nonPassingIndex, BAM::VKI_HOLE_NUMBER};
            nonPassing_ = NonPassingReads{*files.nonPassing, nonPassingIndex, readerThreads};
            toStitch = ChooseZmws(files.inputIndex, nonPassingIndex, nonPassing_);
        }
        const BAM::BamFile input{files.input};
        if (coordinateSorted) {
            // Coordinate-sorted input, which split never writes, reads each ZMW from all over the
            // file; the file must end where its index does, as the streamed query checks.
            BAM::RequireEndAfterIndex(input, files.inputIndex);
            const auto index =
                std::make_shared<const BAM::VkiRawData>(files.inputIndex, BAM::VKI_HOLE_NUMBER | BAM::VKI_FILE_OFFSET);
            groups_ = std::make_unique<BAM::WhitelistedAlignmentQuery>(
                std::move(toStitch), std::vector<BAM::BamFile>{input}, std::vector{index});
            return;
        }
        inPieces_ = ZmwsNotTogether(files.inputIndex);
        groups_ = BAM::WhitelistedQuery::Streamed(
            [zmws = std::move(toStitch)](std::span<const BAM::VkiRowStream::Row> rows) {
                return std::binary_search(zmws.begin(), zmws.end(), rows.front().holeNumber);
            },
            input, BAM::VkiRowStream{files.inputIndex, BAM::VKI_HOLE_NUMBER | BAM::VKI_FILE_OFFSET}, readerThreads);
    }

    const NonPassingReads& CoverOf(int32_t) override { return nonPassing_; }

private:
    NonPassingReads nonPassing_;
};

// The choice made in step with the run, for inputs whose two files come in ascending ZMW order:
// each ZMW's non-passing reads are read as the input reaches it, and the input's rows of that
// ZMW decide whether it is read. The same ZMWs as StitchSourceAhead, with no list of them and no
// pass over the non-passing file before the run.
class StitchSourceInStep final : public StitchSource
{
public:
    StitchSourceInStep(const UndoInputFiles& files, BAM::ReaderThreads readerThreads)
        : window_{*files.nonPassing, files.nonPassingIndex, readerThreads}
    {
        groups_ = BAM::WhitelistedQuery::Streamed(
            [this](std::span<const BAM::VkiRowStream::Row> rows) { return Choose(rows); }, BAM::BamFile{files.input},
            BAM::VkiRowStream{files.inputIndex, BAM::VKI_RG_ID | BAM::VKI_Q_START | BAM::VKI_Q_END |
                                                    BAM::VKI_HOLE_NUMBER | BAM::VKI_FILE_OFFSET},
            readerThreads);
    }

    const NonPassingReads& CoverOf(int32_t holeNumber) override { return window_.Of(holeNumber).reads; }

    void GroupsDone() override
    {
        const std::size_t nonPassingZmws = window_.Finish();
        LogZmwCounts(toStitch_ + nonPassingZmws - toStitchWithNonPassing_, toStitch_);
    }

private:
    bool Choose(std::span<const BAM::VkiRowStream::Row> rows)
    {
        const NonPassingStream::Zmw& zmw = window_.Of(rows.front().holeNumber);
        const bool stitch = std::any_of(rows.begin(), rows.end(), [&zmw](const BAM::VkiRowStream::Row& row) {
            return !zmw.reads.CoversIndexRow(row.rgId, row.holeNumber, row.qStart, row.qEnd);
        });
        if (stitch) {
            ++toStitch_;
            if (zmw.inFile) ++toStitchWithNonPassing_;
            window_.Keep();
        }
        return stitch;
    }

    NonPassingStream window_;
    std::size_t toStitch_ = 0;
    std::size_t toStitchWithNonPassing_ = 0;  // of those, ZMWs that also have non-passing reads
};

// The read group's ZMW of a segment read; nothing without a read group.
std::optional<ReadGroupZmw> ReadGroupZmwOf(const BamRecord& record)
{
    const auto id = record.Raw().TagText("RG");
    if (!id || id->empty()) return std::nullopt;
    return ReadGroupZmw{BAM::ReadGroupIdNumber(std::string{*id}), record.HoleNumber()};
}

// Stitches each strand of the batch. A read whose pieces do not tile it, of a ZMW whose records
// lie in several places of the input (`inPieces`, ZmwsInPieces), was most likely cut apart by
// the order of the file: that is what the error says then.
UndoResult StitchBatch(std::vector<Records>&& batch, const BAM::BamHeader& stitchHeader,
                       const std::vector<ReadGroupZmw>& inPieces, const std::string& input)
{
    UndoResult result;
    result.reserve(batch.size());
    for (Records& strand : batch) {
        std::optional<ReadGroupZmw> zmw;
        std::string read;
        if (!inPieces.empty()) {
            zmw = ReadGroupZmwOf(strand.front());
            read = StrandKey(strand.front().Raw().NameView());
        }
        try {
            result.push_back(StitchRecords(std::move(strand), stitchHeader));
        } catch (const UntiledRead&) {
            if (!zmw || !std::binary_search(inPieces.begin(), inPieces.end(), *zmw)) throw;
            throw std::runtime_error{
                Utility::ErrorText::Headless("the segment reads of ZMW " + std::to_string(zmw->second) +
                                             " are not together in the input, as split writes them (was it sorted or "
                                             "shuffled since?): undo stitches the segment reads that stand next to "
                                             "each other:")
                    .Read(read)
                    .File(input)};
        }
    }
    return result;
}

UndoResult CopyNonPassing(Records&& batch)
{
    UndoResult result;
    result.reserve(batch.size());
    for (BamRecord& record : batch) {
        record.Raw().RemoveTag(kSegmentNumberTag);
        result.push_back(std::make_unique<BamRecord>(std::move(record)));
    }
    return result;
}

// Hands the run its work in output order: the strands of each ZMW group in batches of groups,
// then the reads of the non-passing file in batches of the chunk size (all in one batch for a
// chunk size of 0 or less). Returns the segment reads taken.
int64_t FeedStrands(StitchSource& source, const UndoInputFiles& files, BAM::ReaderThreads readerThreads,
                    const BAM::BamHeader& stitchHeader, int32_t chunkSize, UndoRun& run)
{
    const auto stitch = [&stitchHeader, &source, &files](std::vector<Records>&& batch) {
        return StitchBatch(std::move(batch), stitchHeader, source.ZmwsInPieces(), files.input->FileName());
    };
    ChunkFeed<UndoResult, std::vector<Records>, decltype(stitch)> strands{
        run, stitch, chunkSize, ChunkLimit::WEIGHT_AND_UNITS, FeedProgress::LOGGED};
    Records group;
    StrandLists lists;
    while (source.NextGroup(group)) {
        std::uint64_t bytes = 0;
        for (const BamRecord& record : group) bytes += record.Raw().DataCapacity();
        lists.Fill(group, source.CoverOf(group.front().HoleNumber()));
        // A group weighs the segment reads it hands on: those the run counts as stitched.
        strands.Add(lists.Size(), bytes, [&lists](std::vector<Records>& batch) {
            lists.Take([&batch](Records&& strand) { batch.push_back(std::move(strand)); });
        });
    }
    strands.Flush();
    source.GroupsDone();

    // The queue's bound keeps the copies in flight bounded as it does the stitching; under an
    // address-space limit their bytes are held to the run's budget as well.
    ChunkFeed<UndoResult, Records, decltype(&CopyNonPassing)> copies{run, &CopyNonPassing, chunkSize,
                                                                     ChunkLimit::UNITS};
    BAM::BamReader nonPassing{*files.nonPassing, readerThreads};
    BamRecord record;
    while (nonPassing.GetNext(record)) {
        copies.Add(1, record.Raw().DataCapacity(), [&record](Records& batch) { batch.push_back(std::move(record)); });
        record = BamRecord{};
    }
    copies.Flush();
    return strands.Weight();
}

// Undo writes BAM alone: under a dataset XML name its output would be a BAM file all the same.
void RefuseXmlOutput(const std::string& output)
{
    constexpr std::string_view kXml = ".xml";
    const bool xml = output.size() >= kXml.size() &&
                     std::equal(kXml.rbegin(), kXml.rend(), output.rbegin(), [](char expected, char found) {
                         return expected == std::tolower(static_cast<unsigned char>(found));
                     });
    if (xml)
        throw std::runtime_error{
            Utility::ErrorText::Headless(
                "undo reads and writes BAM only, no dataset XML: give an output name that does not end in \".xml\":")
                .File(output)};
}

}  // namespace

void RunUndo(const UndoSettings& settings, int64_t start, const std::function<void()>& beforeOutput)
{
    const RunShape shape = UndoRunShape(settings);
    const BAM::ReaderThreads readerThreads = shape.ReaderThreads();
    const std::vector<std::string>& files = settings.positionalFiles;
    if (files.size() != 2) throw std::runtime_error{"Need exactly 2 input arguments"};
    const std::string& input = files[0];
    const std::string& output = files[1];
    RefuseXmlOutput(output);
    const Utility::RunFiles runFiles = UndoRunFiles(files);
    RefuseRunFiles(runFiles);
    WarnOfFilesLeftByEndedRuns(runFiles);
    const UndoInputFiles inputs{input};
    // Everything is read and checked before the output is created, each input through its pin
    // from here on. These readers serve for their headers alone and get no threads, whose start
    // and stop would cost more than such reads. The input comes first: one that cannot be opened
    // ("-", a missing file) is named itself, not by the companion its name gives.
    const BAM::BamReader inputReader{*inputs.input, BAM::ReaderThreads{0}};
    const std::string& nonPassing = inputs.nonPassing->FileName();
    std::error_code unreachable;  // set for anything but a missing file: a name too long, a folder not searchable
    if (!std::filesystem::exists(nonPassing, unreachable)) {
        throw std::runtime_error{unreachable
                                     ? Utility::ErrorText::Headless("Non-passing input cannot be looked up:")
                                           .File(nonPassing)
                                           .Reason(unreachable.message())
                                     : Utility::ErrorText::Headless("Non-passing input is missing:").File(nonPassing)};
    }
    {
        // Not kept: its header may be as large as the input's, and its reads are read again.
        const BAM::BamReader nonPassingReader{*inputs.nonPassing, BAM::ReaderThreads{0}};
        RequireOneSplitRun(inputReader.Header(), input, nonPassingReader.Header(), nonPassing);
        // The stitched reads are read through the index, which never reaches the file's end.
        inputReader.RequireEndOfFileBlock();
        nonPassingReader.RequireEndOfFileBlock();
    }
    const BAM::BamHeader stitchHeader = inputReader.Header().DeepCopy();
    const BAM::BamHeader outputHeader =
        OutputHeader(inputReader.Header(), ReadGroupChange::FROM_SEGMENT, {"tarno-undo", settings.commandLine, ""});
    // The input's index is read as a stream, never held: by the checks, the choice and the
    // query as it reads the file.
    const IndexOrder inputOrder = ReadIndexOrder(inputs.inputIndex);
    RequireEachSegmentOnce(inputOrder, inputReader.Header(), inputs.input, inputs.inputIndex);
    const bool coordinateSorted = inputReader.Header().SortOrder() == "coordinate";
    std::unique_ptr<StitchSource> source;
    if (inputOrder.ascending && !coordinateSorted && ReadIndexOrder(inputs.nonPassingIndex).ascending)
        source = std::make_unique<StitchSourceInStep>(inputs, readerThreads);
    else
        source = std::make_unique<StitchSourceAhead>(inputs, coordinateSorted, readerThreads);
    if (beforeOutput) beforeOutput();

    // The writer refuses a directory or device at the output name before any work is done, and a
    // failed run leaves what stood at the output's and its index's names before.
    int64_t stitchedReads = 0;
    {
        BAM::IndexedBamWriter writer{output, outputHeader, shape.MainOutputThreads()};
        UndoRecordWriter recordWriter{writer, outputHeader};
        UndoRun::Run(
            shape, [&recordWriter](UndoResult& result) { return recordWriter.Write(result); },
            [&](UndoRun& run) {
                stitchedReads = FeedStrands(*source, inputs, readerThreads, stitchHeader, settings.chunkSize, run);
            });
        writer.Finish();
        Utility::OutputSet outputs;
        outputs.WarnWhenWaitingForLock(WarnOfWaitForLock);
        outputs.WarnWhenFilesStay(WarnOfFilesLeftByTheCommit);
        writer.AddOutputs(outputs);
        outputs.Commit();
    }
    LogEndOfRun(shape.Texts(),
                {{"Input Reads", static_cast<int32_t>(inputOrder.rows)}, {"Stitched Reads", stitchedReads}}, start);
}

int UndoWorkflow::RunnerSubroutine(const CLI_v2::Results& results)
{
    const int64_t start = MonotonicNanoseconds();
    const UndoSettings settings{results};
    // A failure escapes to the program entry, which reports it.
    RunUndo(settings, start);
    return 0;
}

}  // namespace Veskor::Deconcat
