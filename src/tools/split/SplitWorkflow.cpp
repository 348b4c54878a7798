#include "src/tools/split/SplitWorkflow.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <future>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "bam/header/BamFile.h"
#include "bam/header/ReadGroupTypes.h"
#include "bam/io/BamReader.h"
#include "core/cli/Results.h"
#include "core/logging/Logger.h"
#include "core/runfiles/DescriptorBuffer.h"
#include "core/runfiles/OutputFile.h"
#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"
#include "core/utility/ThreadStart.h"
#include "core/utility/TimeUtils.h"
#include "finder/MakeFinder.h"
#include "src/tools/payload/SplitRunId.h"
#include "src/tools/payload/SplitTags.h"
#include "src/tools/run/OutputHeader.h"
#include "src/tools/run/RunFolders.h"
#include "src/tools/run/RunRefusals.h"
#include "src/tools/split/AdapterReading.h"
#include "src/tools/split/RecordPool.h"
#include "src/tools/split/SplitChunkTask.h"
#include "src/tools/split/SplitDataSetXml.h"
#include "src/tools/split/SplitInput.h"
#include "src/tools/split/SplitOutputNames.h"
#include "src/tools/split/SplitReports.h"
#include "src/tools/split/SplitResultWriter.h"
#include "src/tools/split/SplitRunFiles.h"
#include "src/tools/split/SplitRunShape.h"
#include "src/tools/split/SplitSettings.h"

namespace Veskor::Deconcat {
namespace {

// Splitting split output would stack SOURCE read types that nothing reads back, and the old
// "di"/"dl"/"dr"/"ds" tags would route and stitch the new pieces wrongly.
void RefuseSegmentInput(const BAM::BamHeader& header, const std::string& fileName)
{
    for (const BAM::ReadGroupRecord& readGroup : header.ReadGroups()) {
        if (BAM::RecordTypeFromReadType(readGroup.ReadType()) != BAM::RecordType::SEGMENT) continue;
        throw std::runtime_error{Utility::ErrorText::Headless("input reads are already segment reads (read group " +
                                                              Utility::EscapedText(readGroup.Id()) +
                                                              " is SEGMENT); split the reads they came from instead:")
                                     .File(fileName)};
    }
}

// "read_lengths.csv", written under a temporary name while the run goes on.
class ReadLengthsFile
{
public:
    explicit ReadLengthsFile(const std::string& fileName)
        : output_{Utility::PendingOutput::Create(fileName)}
        , buffer_{output_.Descriptor()}
        , stream_{&buffer_}
    {
        stream_ << "zmw,original_read_length,m_read_length,concatenation_factor\n" << std::flush;
        Check();
    }

    std::ostream& Stream() { return stream_; }

    // Writes what is buffered and closes the file; throws when any write failed.
    void Finish()
    {
        stream_.flush();
        Check();
        output_.Finish();
    }

    Utility::PendingOutput& Output() { return output_; }

private:
    void Check()
    {
        if (stream_) return;
        throw std::runtime_error{Utility::ErrorText{CoreErrors::OutputFile, "could not write file:"}
                                     .File(output_.Target())
                                     .Reason(buffer_.Error())};
    }

    Utility::PendingOutput output_;
    Utility::DescriptorBuffer buffer_;
    std::ostream stream_;
};

// Reads the input in order and hands it to the run in chunks of `chunkSize` records; returns the
// records read.
int64_t FeedRecords(BAM::BamReader& reader, RecordPool& pool, const SplitChunkTask& task, int32_t chunkSize,
                    SplitRun& run)
{
    ChunkFeed<DeconcatResult, std::vector<BAM::BamRecord>, const SplitChunkTask&> feed{
        run, task, chunkSize, ChunkLimit::UNITS, FeedProgress::LOGGED};
    BAM::BamRecord record;
    // The record to read the next read into: a spent one when there is one.
    for (pool.Take(record); reader.GetNext(record); pool.Take(record)) {
        feed.Add(1, record.Raw().DataCapacity(),
                 [&record](std::vector<BAM::BamRecord>& chunk) { chunk.push_back(std::move(record)); });
        record = BAM::BamRecord{};
    }
    feed.Flush();
    return feed.Weight();
}

// Finishes both files at once: each finish waits for its last blocks and its disk sync, then
// writes its index. The first one's failure is the one reported, as when they finished in turn.
void FinishTogether(BAM::IndexedBamWriter& first, BAM::IndexedBamWriter& second)
{
    std::future<void> firstDone;
    try {
        firstDone = std::async(std::launch::async, [&first] { first.Finish(); });
    } catch (const std::system_error& e) {
        Utility::ThrowThreadNotCreated(e.code().value());
    }
    std::exception_ptr secondError;
    try {
        second.Finish();
    } catch (...) {
        secondError = std::current_exception();
    }
    firstDone.get();
    if (secondError) std::rethrow_exception(secondError);
}

// Segment reads per read that the pool of spent segment reads has room for, for every read in
// flight. More are freed: arrays are rarely longer.
constexpr std::size_t kPooledPiecesPerRead = 16;

void Run(const SplitSettings& settings, int64_t start)
{
    const RunShape shape = SplitRunShape(settings);
    const std::vector<std::string>& files = settings.positionalFiles;
    if (files.size() != 3) throw std::runtime_error{"Need exactly 3 input arguments"};
    const std::string& inputName = files[0];
    const std::string& adaptersName = files[1];
    const Utility::RunFiles runFiles = SplitRunFiles(files);
    RefuseRunFiles(runFiles);
    WarnOfFilesLeftByEndedRuns(runFiles);
    const SplitOutputNames names{files[2]};

    const SplitInput input = OpenSplitInput(inputName);
    const AdapterSource adapterSource = ResolveAdapterSource(adaptersName);

    BAM::BamReader reader{input.bamFiles.front(), shape.ReaderThreads()};
    RefuseSegmentInput(reader.Header(), reader.FileName());
    const BAM::BamHeader outputHeader =
        OutputHeader(reader.Header(), ReadGroupChange::TO_SEGMENT,
                     {std::string{kSplitProgramId}, settings.commandLine, SplitRunDescription(NewSplitRunId())});

    const std::vector<Adapter> adapters =
        ReadAdaptersFromFasta(adapterSource.fastaFiles, MaxAdapterBases(settings.algorithm));

    DeconcatBamWriter writers{names.segmentBam, names.nonPassingBam, outputHeader, shape.MainOutputThreads(),
                              shape.SideOutputThreads()};
    ReadLengthsFile readLengths{names.readLengthsCsv};

    const std::unique_ptr<AbstractDeconcatAlgorithm> finder = MakeFinder(settings.algorithm, settings.finder);
    // Enough records to refill every chunk in flight, whatever the chunk size.
    const std::size_t chunkRecords = static_cast<std::size_t>(std::clamp(settings.chunkSize, 1, 64));
    RecordPool pool{shape.ChunksInFlight() * chunkRecords + 16};
    // The segment reads of those chunks, for reads of up to kPooledPiecesPerRead segments.
    RecordPool pieces{shape.ChunksInFlight() * chunkRecords * kPooledPiecesPerRead};
    const SplitChunkTask task{settings, *finder, adapters, reader.FileName(), &pieces};
    SplitResultWriter resultWriter{outputHeader, writers, readLengths.Stream(), &pool, &pieces};
    int64_t recordsRead = 0;
    SplitRun::Run(
        shape, [&resultWriter](DeconcatResult& result) { return resultWriter.Write(result); },
        [&](SplitRun& run) { recordsRead = FeedRecords(reader, pool, task, settings.chunkSize, run); });

    const SplitStatistics& statistics = resultWriter.Statistics();
    std::vector<Utility::PendingOutput> reports;
    reports.push_back(
        WriteReportFile(names.ligationsCsv, LigationsCsv(statistics, static_cast<int32_t>(adapters.size()))));
    reports.push_back(WriteReportFile(names.summaryJson, SummaryJson(statistics)));
    reports.push_back(WriteReportFile(names.summaryCsv, SummaryCsv(statistics)));
    std::optional<Utility::PendingOutput> xml;
    if (names.writesXml) xml.emplace(WriteSplitDataSetXml(input, names, statistics));

    readLengths.Finish();
    FinishTogether(writers.nonPassing, writers.main);

    // Everything is complete: move it into place, the dataset XML, which lists the rest, last;
    // all of it or, when a rename fails, none of it.
    Utility::OutputSet outputs;
    outputs.WarnWhenWaitingForLock(WarnOfWaitForLock);
    outputs.WarnWhenFilesStay(WarnOfFilesLeftByTheCommit);
    writers.main.AddOutputs(outputs);
    writers.nonPassing.AddOutputs(outputs);
    outputs.Add(readLengths.Output());
    for (Utility::PendingOutput& report : reports) outputs.Add(report);
    if (xml) outputs.Add(*xml);
    outputs.Commit();

    LogEndOfRun(shape.Texts(), {{"Input Reads", recordsRead}}, start);
}

}  // namespace

int SplitWorkflow::RunnerSubroutine(const CLI_v2::Results& results)
{
    const int64_t start = MonotonicNanoseconds();
    const SplitSettings settings{results};
    // A failure escapes to the program entry, which reports it.
    Run(settings, start);
    return 0;
}

}  // namespace Veskor::Deconcat
