#include "src/tools/split/SplitWorkflow.h"

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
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
#include "core/utility/RunFileChecks.h"
#include "core/utility/TemporaryFiles.h"
#include "core/utility/TimeUtils.h"
#include "finder/AlignDeconcatAlgorithm.h"
#include "finder/DefaultDeconcatAlgorithm.h"
#include "finder/KmerDeconcatAlgorithm.h"
#include "finder/SplitSettings.h"
#include "src/tools/AllocatorTuning.h"
#include "src/tools/ToolVersion.h"
#include "src/tools/split/AdapterReading.h"
#include "src/tools/split/DeconcatBamWriter.h"
#include "src/tools/split/RecordPool.h"
#include "src/tools/split/SplitChunkTask.h"
#include "src/tools/split/SplitInput.h"
#include "src/tools/split/SplitOutputNames.h"
#include "src/tools/split/SplitRunFiles.h"
#include "src/tools/split/SplitSummary.h"
#include "src/tools/split/SplitWorkerThread.h"

// Weak, so that builds with another allocator (the sanitizers bring their own) link without it.
namespace Veskor::Deconcat {
namespace {

int64_t MonotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void LogInfo(const std::string& message)
{
    Logging::LogEntry entry{"RunnerSubroutine", Logging::LogLevel::INFO, Logging::Logger::CurrentInstance()};
    entry << message;
}

std::unique_ptr<AbstractDeconcatAlgorithm> ChooseFinder(const SplitSettings& settings)
{
    std::string name = settings.algorithm;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name == "chunk") return std::make_unique<DefaultDeconcatAlgorithm>(settings);
    if (name == "align") return std::make_unique<AlignDeconcatAlgorithm>(settings);
    if (name == "kmer") return std::make_unique<KmerDeconcatAlgorithm>(settings);
    throw std::runtime_error{"Unknown algorithm " + settings.algorithm};
}

// The input header with every read group in its SEGMENT form and this run's program line.
BAM::BamHeader OutputHeader(const BAM::BamHeader& input, const SplitSettings& settings)
{
    BAM::BamHeader header = input.DeepCopy();
    std::vector<BAM::ReadGroupRecord> readGroups = header.ReadGroups();
    for (BAM::ReadGroupRecord& readGroup : readGroups) readGroup.ConvertToSegment();
    header.SetReadGroups(std::move(readGroups));
    BAM::ProgramRecord program;
    program.SetId("tarno-split").SetVersion(FormattedVersion()).SetCommandLine("tarno " + settings.commandLine);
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

    void Commit() { output_.Commit(); }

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

struct Processing
{
    const SplitSettings& settings;
    const SplitChunkTask& task;
    SplitResultWriter& writer;
    RecordPool& pool;
    int32_t numThreads;
    int64_t recordsRead = 0;

    // The record to read the next read into: a spent one when there is one.
    BAM::BamRecord NextRecord()
    {
        BAM::BamRecord record;
        pool.Take(record);
        return record;
    }
};

void ProcessSerially(BAM::BamReader& reader, Processing& run)
{
    for (BAM::BamRecord record = run.NextRecord(); reader.GetNext(record); record = run.NextRecord()) {
        if (run.recordsRead % 100 == 0) LogInfo(std::to_string(run.recordsRead));
        std::vector<BAM::BamRecord> chunk;
        chunk.push_back(std::move(record));
        DeconcatResult result = run.task(std::move(chunk), 0);
        run.writer.Write(result);
        ++run.recordsRead;
    }
}

void ProcessInParallel(BAM::BamReader& reader, Processing& run)
{
    const auto threads = static_cast<uint64_t>(run.numThreads);
    SplitWorkQueue queue{threads, 2};
    std::future<void> writerDone;
    std::exception_ptr readError;
    try {
        writerDone = std::async(std::launch::async, SplitWorkerThread, std::ref(queue), std::ref(run.writer),
                                run.settings.stderrJsonLog);
        const int64_t chunkSize = run.settings.chunkSize;
        int64_t chunkNumber = 0;
        std::vector<BAM::BamRecord> chunk;
        const auto submit = [&] {
            queue.Submit(run.task, std::move(chunk), static_cast<int32_t>(chunkNumber % run.numThreads));
            chunk = {};
            ++chunkNumber;
        };
        for (BAM::BamRecord record = run.NextRecord(); reader.GetNext(record); record = run.NextRecord()) {
            if (static_cast<int64_t>(chunk.size()) == chunkSize) submit();
            chunk.push_back(std::move(record));
            ++run.recordsRead;
        }
        if (!chunk.empty()) submit();
    } catch (...) {
        readError = std::current_exception();
    }
    // Whatever happened, no thread outlives the queue: the writer sees the end marker (or has
    // stopped on a failure), then the workers are joined and a stored failure is rethrown.
    queue.Close();
    if (writerDone.valid()) writerDone.wait();
    queue.Finalize();
    if (readError) std::rethrow_exception(readError);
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

void LogRunStatistics(int64_t recordsRead, int64_t start)
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    std::ostringstream peak;
    peak << std::fixed << std::setprecision(3)
         << static_cast<double>(usage.ru_maxrss) * 1024.0 / (1024.0 * 1024.0 * 1024.0);
    LogInfo("Input Reads  : " + std::to_string(recordsRead));
    LogInfo("Run Time     : " + Utility::FormatDuration(MonotonicNanoseconds() - start));
    LogInfo("CPU Time     : " + Utility::FormatDuration(static_cast<int64_t>(cpuSeconds * 1e9)));
    LogInfo("Peak RSS     : " + peak.str() + " GB");
}

void Run(const CLI_v2::Results& results, const SplitSettings& settings, SplitSummary& summary, int64_t start)
{
    const uint32_t numThreads = std::max<uint32_t>(1, results.NumThreads());
    ::setenv("VK_BAMREADER_THREADS", std::to_string(numThreads).c_str(), 1);
    KeepFreedMemory();

    const std::vector<std::string>& files = results.PositionalArguments();
    if (files.size() != 3) throw std::runtime_error{"Need exactly 3 input arguments"};
    const std::string& inputName = files[0];
    const std::string& adaptersName = files[1];
    Utility::RefuseOutputNameWithoutFileName(files[2]);
    const SplitOutputNames names{files[2]};
    // Before any input is read: a name too long for its temporary files would fail at the end.
    Utility::RefuseTooLongOutputNames(names.All());
    BAM::IndexedBamWriter::RefuseTooLongFileName(names.segmentBam);
    BAM::IndexedBamWriter::RefuseTooLongFileName(names.nonPassingBam);
    summary.summaryJsonPath = names.summaryJson;
    summary.summaryCsvPath = names.summaryCsv;
    summary.ligationsCsvPath = names.ligationsCsv;
    summary.readLengthsCsvPath = names.readLengthsCsv;

    // Every file the input and the adapters name, at any depth, looked at before any is opened.
    const std::vector<std::string> inputFiles = SplitInputFiles(inputName, adaptersName);
    Utility::RefuseInputsThatAreNotFiles(inputFiles);
    const SplitInput input = OpenSplitInput(inputName);
    const AdapterSource adapterSource = ResolveAdapterSource(adaptersName);
    // Before anything is opened for writing: no output may be one of the files read.
    std::vector<std::string> inputs = inputFiles;
    inputs.insert(inputs.end(), input.files.begin(), input.files.end());
    inputs.insert(inputs.end(), adapterSource.files.begin(), adapterSource.files.end());
    Utility::RefuseOutputsThatAreInputs(names.All(), inputs);
    RefuseNonRegularOutputs(names.All());

    BAM::BamReader reader{input.bamFiles.front()};
    RefuseSegmentInput(reader.Header(), reader.FileName());
    const BAM::BamHeader outputHeader = OutputHeader(reader.Header(), settings);

    const std::vector<Adapter> adapters = ReadAdaptersFromFasta(adapterSource.fastaFiles);
    const auto numAdapters = static_cast<int32_t>(adapters.size());

    DeconcatBamWriter writers{names.segmentBam, names.nonPassingBam, outputHeader, numThreads};
    ReadLengthsFile readLengths{names.readLengthsCsv};

    const SplitStatistics prototype = StatisticsPrototype(numAdapters);
    std::vector<StatisticsSlot> slots(numThreads);
    for (StatisticsSlot& slot : slots) slot.statistics = prototype;
    summary.adapterCount = numAdapters;

    const std::unique_ptr<AbstractDeconcatAlgorithm> finder = ChooseFinder(settings);
    const SplitChunkTask task{settings, *finder, adapters, slots, reader.FileName()};
    // Enough records to refill every chunk in flight, whatever the chunk size.
    const std::size_t chunkRecords = static_cast<std::size_t>(std::clamp(settings.chunkSize, 1, 64));
    RecordPool pool{4 * numThreads * chunkRecords + 16};
    SplitResultWriter resultWriter{outputHeader, writers, readLengths.Stream(), &pool};
    Processing processing{settings, task, resultWriter, pool, static_cast<int32_t>(numThreads)};
    if (settings.serial) {
        ProcessSerially(reader, processing);
    } else {
        ProcessInParallel(reader, processing);
    }

    summary.Merge(slots);
    std::vector<Utility::PendingOutput> reports;
    reports.push_back(WriteReportFile(names.ligationsCsv, summary.LigationsCsv()));
    reports.push_back(WriteReportFile(names.summaryJson, summary.JsonReport()));
    reports.push_back(WriteReportFile(names.summaryCsv, summary.SummaryCsv()));
    std::optional<Utility::PendingOutput> xml;
    if (names.writesXml) xml.emplace(WriteSplitDataSetXml(input, names, summary));

    readLengths.Finish();
    FinishTogether(writers.nonPassing, writers.main);

    // Everything is complete: move it into place, the dataset XML, which lists the rest, last;
    // all of it or, when a rename fails or an interrupt comes, none of it.
    {
        Utility::TemporaryFilesLock together;
        writers.main.Commit();
        writers.nonPassing.Commit();
        readLengths.Commit();
        for (Utility::PendingOutput& report : reports) report.Commit();
        if (xml) xml->Commit();
        together.Keep();
    }

    LogRunStatistics(processing.recordsRead, start);
}

}  // namespace

int SplitWorkflow::RunnerSubroutine(const CLI_v2::Results& results)
{
    const int64_t start = MonotonicNanoseconds();
    SplitSummary summary;
    const SplitSettings settings{results};
    try {
        Run(results, settings, summary, start);
        return 0;
    } catch (const std::exception& e) {
        VK_LOG(Logging::LogLevel::FATAL) << "ERROR: " << e.what();
        return 1;
    }
}

}  // namespace Veskor::Deconcat
