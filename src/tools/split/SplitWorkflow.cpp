#include "src/tools/split/SplitWorkflow.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <iomanip>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bam/header/BamFile.h"
#include "bam/header/ProgramRecord.h"
#include "bam/io/BamReader.h"
#include "core/cli/Results.h"
#include "core/logging/Logger.h"
#include "core/utility/OutputFile.h"
#include "core/utility/TimeUtils.h"
#include "finder/MakeFinder.h"
#include "src/tools/AllocatorTuning.h"
#include "src/tools/ToolVersion.h"
#include "src/tools/payload/SplitRunId.h"
#include "src/tools/run/RunRefusals.h"
#include "src/tools/split/AdapterReading.h"
#include "src/tools/split/SplitResultWriter.h"
#include "src/tools/split/RecordPool.h"
#include "src/tools/split/SplitChunkTask.h"
#include "src/tools/split/SplitInput.h"
#include "src/tools/split/SplitOutputNames.h"
#include "src/tools/split/SplitRunFiles.h"
#include "src/tools/split/SplitSettings.h"
#include "src/tools/split/SplitReports.h"
#include "src/tools/split/SplitRunShape.h"

namespace Veskor::Deconcat {
namespace {

// The input header with every read group in its SEGMENT form and this run's program line, which
// carries the run's id.
BAM::BamHeader OutputHeader(const BAM::BamHeader& input, const SplitSettings& settings)
{
    BAM::BamHeader header = input.DeepCopy();
    std::vector<BAM::ReadGroupRecord> readGroups = header.ReadGroups();
    for (BAM::ReadGroupRecord& readGroup : readGroups) readGroup.ConvertToSegment();
    header.SetReadGroups(std::move(readGroups));
    BAM::ProgramRecord program;
    program.SetId("tarno-split")
        .SetVersion(FormattedVersion())
        .SetDescription(SplitRunDescription(NewSplitRunId()))
        .SetCommandLine("tarno " + settings.commandLine);
    header.AddProgram(std::move(program));
    return header;
}

// Splitting split output would stack SOURCE read types that nothing reads back, and the old
// "di"/"dl"/"dr"/"ds" tags would route and stitch the new pieces wrongly.
void RefuseSegmentInput(const BAM::BamHeader& header, const std::string& fileName)
{
    for (const BAM::ReadGroupRecord& readGroup : header.ReadGroups()) {
        if (readGroup.ReadType() != "SEGMENT") continue;
        throw std::runtime_error{"input reads are already segment reads (read group " + readGroup.Id() +
                                 " is SEGMENT); split the reads they came from instead:\n  file: " + fileName};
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
        std::ostringstream message;
        message << "[vkcore] output file ERROR: could not write file:\n  file: " << output_.Target();
        if (buffer_.Error() != 0) message << "\n  reason: " << std::strerror(buffer_.Error());
        throw std::runtime_error{message.str()};
    }

    Utility::PendingOutput output_;
    Utility::DescriptorBuffer buffer_;
    std::ostream stream_;
};

// Reads the input in order and hands it to the run in chunks of `chunkSize` records (one record
// at a time serially); returns the records read.
int64_t FeedRecords(BAM::BamReader& reader, RecordPool& pool, const SplitChunkTask& task, int32_t chunkSize,
                    SplitRun& run)
{
    ChunkFeed<DeconcatResult, std::vector<BAM::BamRecord>, const SplitChunkTask&> feed{run, task};
    int64_t recordsRead = 0;
    BAM::BamRecord record;
    // The record to read the next read into: a spent one when there is one.
    for (pool.Take(record); reader.GetNext(record); pool.Take(record)) {
        run.SerialProgress(recordsRead);
        feed.Add(feed.UnitsInChunk() == chunkSize,
                 [&record](std::vector<BAM::BamRecord>& chunk) { chunk.push_back(std::move(record)); });
        record = BAM::BamRecord{};
        ++recordsRead;
    }
    feed.Flush();
    return recordsRead;
}

// Finishes both files at once: each finish waits for its last blocks and its disk sync, then
// writes its index. The first one's failure is the one reported, as when they finished in turn.
void FinishTogether(BAM::IndexedBamWriter& first, BAM::IndexedBamWriter& second)
{
    std::future<void> firstDone = std::async(std::launch::async, [&first] { first.Finish(); });
    std::exception_ptr secondError;
    try {
        second.Finish();
    } catch (...) {
        secondError = std::current_exception();
    }
    firstDone.get();
    if (secondError) std::rethrow_exception(secondError);
}

void Run(const SplitSettings& settings, SplitSummary& summary, int64_t start)
{
    KeepFreedMemory();
    const uint32_t numThreads = settings.numThreads;
    const std::vector<std::string>& files = settings.positionalFiles;
    if (files.size() != 3) throw std::runtime_error{"Need exactly 3 input arguments"};
    const std::string& inputName = files[0];
    const std::string& adaptersName = files[1];
    RefuseRunFiles(SplitRunFiles(files));
    const SplitOutputNames names{files[2]};
    summary.summaryJsonPath = names.summaryJson;
    summary.summaryCsvPath = names.summaryCsv;
    summary.ligationsCsvPath = names.ligationsCsv;
    summary.readLengthsCsvPath = names.readLengthsCsv;

    const SplitInput input = OpenSplitInput(inputName);
    const AdapterSource adapterSource = ResolveAdapterSource(adaptersName);

    BAM::BamReader reader{input.bamFiles.front(), BAM::ReaderThreads{static_cast<int>(numThreads)}};
    RefuseSegmentInput(reader.Header(), reader.FileName());
    const BAM::BamHeader outputHeader = OutputHeader(reader.Header(), settings);

    const std::vector<Adapter> adapters = ReadAdaptersFromFasta(adapterSource.fastaFiles);
    const auto numAdapters = static_cast<int32_t>(adapters.size());

    DeconcatBamWriter writers{names.segmentBam, names.nonPassingBam, outputHeader, numThreads};
    ReadLengthsFile readLengths{names.readLengthsCsv};
    summary.adapterCount = numAdapters;

    const std::unique_ptr<AbstractDeconcatAlgorithm> finder = MakeFinder(settings.algorithm, settings.finder);
    const SplitChunkTask task{settings, *finder, adapters, reader.FileName()};
    // Enough records to refill every chunk in flight, whatever the chunk size.
    const std::size_t chunkRecords = static_cast<std::size_t>(std::clamp(settings.chunkSize, 1, 64));
    RecordPool pool{4 * numThreads * chunkRecords + 16};
    SplitResultWriter resultWriter{outputHeader, writers, readLengths.Stream(), &pool,
                                   StatisticsPrototype(numAdapters)};
    int64_t recordsRead = 0;
    SplitRun::Run(
        SplitRunShape(settings), [&resultWriter](DeconcatResult& result) { return resultWriter.Write(result); },
        [&](SplitRun& run) { recordsRead = FeedRecords(reader, pool, task, settings.chunkSize, run); });

    summary.Merge(resultWriter.Statistics());
    std::vector<Utility::PendingOutput> reports;
    reports.push_back(WriteReportFile(names.ligationsCsv, summary.LigationsCsv()));
    reports.push_back(WriteReportFile(names.summaryJson, summary.JsonReport()));
    reports.push_back(WriteReportFile(names.summaryCsv, summary.SummaryCsv()));
    std::optional<Utility::PendingOutput> xml;
    if (names.writesXml) xml.emplace(WriteSplitDataSetXml(input, names, summary));

    readLengths.Finish();
    FinishTogether(writers.nonPassing, writers.main);

    // Everything is complete: move it into place, the dataset XML, which lists the rest, last;
    // all of it or, when a rename fails, none of it.
    Utility::OutputSet outputs;
    writers.main.AddOutputs(outputs);
    writers.nonPassing.AddOutputs(outputs);
    outputs.Add(readLengths.Output());
    for (Utility::PendingOutput& report : reports) outputs.Add(report);
    if (xml) outputs.Add(*xml);
    outputs.Commit();

    LogEndOfRun(SplitRunShape(settings).texts, {{"Input Reads", recordsRead}}, start);
}

}  // namespace

int SplitWorkflow::RunnerSubroutine(const CLI_v2::Results& results)
{
    const int64_t start = MonotonicNanoseconds();
    SplitSummary summary;
    const SplitSettings settings{results};
    try {
        Run(settings, summary, start);
        return 0;
    } catch (const std::exception& e) {
        VK_LOG(Logging::LogLevel::FATAL) << "ERROR: " << e.what();
        return 1;
    }
}

}  // namespace Veskor::Deconcat
