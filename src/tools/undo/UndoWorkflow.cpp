#include "src/tools/undo/UndoWorkflow.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <tsl/robin_set.h>

#include "bam/header/BamHeader.h"
#include "bam/header/ProgramRecord.h"
#include "bam/io/BamReader.h"
#include "bam/io/IndexedBamWriter.h"
#include "bam/io/VkiRawData.h"
#include "bam/io/ZmwGroupQuery.h"
#include "core/cli/Results.h"
#include "core/logging/Logger.h"
#include "core/utility/OutputFile.h"
#include "core/utility/RunFileChecks.h"
#include "core/utility/TimeUtils.h"
#include "src/tools/AllocatorTuning.h"
#include "src/tools/ToolVersion.h"
#include "src/tools/payload/CompanionName.h"
#include "src/tools/undo/NonPassingReads.h"
#include "src/tools/undo/StitchRecords.h"
#include "src/tools/undo/UndoInputs.h"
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
            const std::string name = record.Raw().Name();
            const std::string_view key = StrandKey(name);
            if (key.ends_with("fwd")) {
                forward.push_back(std::move(record));
            } else if (key.ends_with("rev")) {
                reverse.push_back(std::move(record));
            } else {
                other.push_back(std::move(record));
            }
        }
    }

    // Hands each non-empty list, forward first, to `use`, one read at a time: strand keys in the
    // order they first appear (records of two movies that share a hole number are two reads), the
    // reads of one key (subreads) in query order. Returns how many records they held.
    template <typename Use>
    int64_t Take(Use&& use)
    {
        int64_t taken = 0;
        for (Records* list : {&forward, &reverse, &other}) {
            taken += static_cast<int64_t>(list->size());
            while (!list->empty()) {
                const std::string key{StrandKey(list->front().Raw().Name())};
                Records strand;
                Records rest;
                for (BamRecord& record : *list) {
                    (StrandKey(record.Raw().Name()) == key ? strand : rest).push_back(std::move(record));
                }
                *list = std::move(rest);
                for (Records& read : ReadsOfStrand(std::move(strand))) use(std::move(read));
            }
        }
        return taken;
    }
};

// The ZMWs of both indexes, and in ascending order the distinct ZMWs of the input that hold a
// segment read outside the non-passing reads: a ZMW whose reads are all copied is not read.
struct ZmwChoice
{
    uint32_t inputReads = 0;
    std::vector<int32_t> toStitch;
};

ZmwChoice ChooseZmws(const std::string& input, const BAM::BamHeader& header, const BAM::VkiRawData& nonPassingIndex,
                     const NonPassingReads& nonPassing)
{
    const BAM::VkiRawData inputIndex{input + ".vki"};
    ZmwChoice choice;
    choice.inputReads = inputIndex.numReads;
    RequireEachSegmentOnce(inputIndex, header, input);
    const BAM::BasicData& rows = inputIndex.basicData;
    tsl::robin_set<int32_t> all;
    for (std::size_t i = 0; i < rows.holeNumber.size(); ++i) {
        all.insert(rows.holeNumber[i]);
        if (!nonPassing.Covers(rows.rgId[i], rows.holeNumber[i], rows.qStart[i], rows.qEnd[i]))
            choice.toStitch.push_back(rows.holeNumber[i]);
    }
    std::sort(choice.toStitch.begin(), choice.toStitch.end());
    choice.toStitch.erase(std::unique(choice.toStitch.begin(), choice.toStitch.end()), choice.toStitch.end());
    all.insert(nonPassingIndex.basicData.holeNumber.begin(), nonPassingIndex.basicData.holeNumber.end());
    VK_LOG(Logging::LogLevel::DEBUG) << "Unique overall zmws: " << all.size();
    VK_LOG(Logging::LogLevel::DEBUG) << "Zmws to stitch: " << choice.toStitch.size();
    return choice;
}

BAM::BamHeader OutputHeader(const BAM::BamHeader& inputHeader, const std::string& commandLine)
{
    BAM::BamHeader header = inputHeader.DeepCopy();
    std::vector<BAM::ReadGroupRecord> readGroups = header.ReadGroups();
    for (BAM::ReadGroupRecord& readGroup : readGroups) readGroup.RevertFromSegment();
    header.SetReadGroups(std::move(readGroups));
    header.AddProgram(
        BAM::ProgramRecord{}.SetId("tarno-undo").SetCommandLine("tarno " + commandLine).SetVersion(FormattedVersion()));
    return header;
}

struct RunCounts
{
    int64_t stitchedReads = 0;
};

void RunSerial(ZmwGroups& groups, const std::string& nonPassing, const NonPassingReads& nonPassingReads,
               const BAM::BamHeader& stitchHeader, UndoRecordWriter& writer, RunCounts& counts)
{
    int64_t outputRecords = 0;
    int64_t logged = -1;  // a count is logged once, even when a group adds nothing to it
    Records group;
    StrandLists lists;
    while (groups.GetNext(group)) {
        if (counts.stitchedReads % 100 == 0 && counts.stitchedReads != logged) {
            VK_LOG(Logging::LogLevel::INFO) << counts.stitchedReads << " reads";
            logged = counts.stitchedReads;
        }
        lists.Fill(group, nonPassingReads);
        counts.stitchedReads += lists.Take([&](Records&& strand) {
            std::unique_ptr<BamRecord> stitched = StitchRecords(std::move(strand), stitchHeader);
            writer.Write(*stitched);
            ++outputRecords;
        });
    }
    BAM::BamReader reader{nonPassing};
    BamRecord record;
    while (reader.GetNext(record)) {
        record.Raw().RemoveTag("di");
        writer.Write(record);
        ++outputRecords;
    }
    VK_LOG(Logging::LogLevel::INFO) << "Output Reads     : " << outputRecords;
}

UndoResult StitchBatch(std::vector<Records>&& batch, const BAM::BamHeader& stitchHeader)
{
    UndoResult result;
    result.reserve(batch.size());
    for (Records& strand : batch) result.push_back(StitchRecords(std::move(strand), stitchHeader));
    return result;
}

UndoResult CopyNonPassing(Records&& batch)
{
    UndoResult result;
    result.reserve(batch.size());
    for (BamRecord& record : batch) {
        record.Raw().RemoveTag("di");
        result.push_back(std::make_unique<BamRecord>(std::move(record)));
    }
    return result;
}

// Whether a group of `records` no longer fits a batch holding `groups` groups: sizes compared
// without sign, so a negative chunk size never closes a batch and 0 closes it at every group.
bool BatchIsFull(std::size_t records, int64_t groups, int32_t chunkSize)
{
    return static_cast<uint64_t>(records) + static_cast<uint64_t>(groups) >
           static_cast<uint64_t>(static_cast<int64_t>(chunkSize));
}

void SubmitAll(UndoWorkQueue& queue, ZmwGroups& groups, const std::string& nonPassing,
               const NonPassingReads& nonPassingReads, const BAM::BamHeader& stitchHeader, int32_t chunkSize,
               RunCounts& counts)
{
    const auto stitch = [&stitchHeader](std::vector<Records>&& batch) {
        return StitchBatch(std::move(batch), stitchHeader);
    };
    std::vector<Records> batch;
    int64_t groupsInBatch = 0;
    Records group;
    StrandLists lists;
    while (groups.GetNext(group)) {
        if (BatchIsFull(group.size(), groupsInBatch, chunkSize) && !batch.empty()) {
            queue.Submit(stitch, std::move(batch));
            batch = {};
            groupsInBatch = 0;
        }
        lists.Fill(group, nonPassingReads);
        counts.stitchedReads += lists.Take([&batch](Records&& strand) { batch.push_back(std::move(strand)); });
        ++groupsInBatch;
    }
    if (!batch.empty()) queue.Submit(stitch, std::move(batch));

    BAM::BamReader reader{nonPassing};
    Records copies;
    BamRecord record;
    while (reader.GetNext(record)) {
        if (static_cast<int64_t>(copies.size()) == chunkSize && !copies.empty()) {
            queue.Submit(CopyNonPassing, std::move(copies));
            copies = {};
        }
        copies.push_back(std::move(record));
    }
    if (!copies.empty()) queue.Submit(CopyNonPassing, std::move(copies));
}

void RunParallel(ZmwGroups& groups, const std::string& nonPassing, const NonPassingReads& nonPassingReads,
                 const BAM::BamHeader& stitchHeader, UndoRecordWriter& writer, const UndoSettings& settings,
                 uint32_t threads, RunCounts& counts)
{
    UndoWorkQueue queue{threads, 2};
    std::thread writerThread{[&queue, &writer, &settings] { UndoWorkerThread(queue, writer, settings.stderrJsonLog); }};
    try {
        SubmitAll(queue, groups, nonPassing, nonPassingReads, stitchHeader, settings.chunkSize, counts);
    } catch (...) {
        // The queue and its threads are stopped before the error leaves: the writer thread ends at
        // the end marker or at the stored failure.
        queue.Close();
        writerThread.join();
        try {
            queue.Finalize();
        } catch (...) {
            // The error met first is the one reported.
        }
        throw;
    }
    queue.Close();
    writerThread.join();
    queue.Finalize();
}

void LogEndOfRun(uint32_t inputReads, int64_t stitchedReads, std::chrono::steady_clock::time_point start)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    std::ostringstream peak;
    peak << std::fixed << std::setprecision(3) << static_cast<double>(usage.ru_maxrss) * 1024.0 / (1 << 30) << " GB";
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    VK_LOG(Logging::LogLevel::INFO) << "Input Reads     : " << static_cast<int32_t>(inputReads);
    VK_LOG(Logging::LogLevel::INFO) << "Stitched Reads  : " << stitchedReads;
    VK_LOG(Logging::LogLevel::INFO) << "Run Time        : " << Utility::FormatDuration(elapsed.count());
    VK_LOG(Logging::LogLevel::INFO) << "CPU Time        : "
                                    << Utility::FormatDuration(static_cast<int64_t>(cpuSeconds * 1e9));
    VK_LOG(Logging::LogLevel::INFO) << "Peak RSS        : " << peak.str();
}

void Run(const CLI_v2::Results& results, const UndoSettings& settings, std::chrono::steady_clock::time_point start)
{
    // The checks before the stitching read headers and the small non-passing file: their readers
    // get no threads, whose start and stop cost more than such reads. The ZMW query gets them.
    ::unsetenv("VK_BAMREADER_THREADS");
    KeepFreedMemory();
    const std::vector<std::string>& files = results.PositionalArguments();
    if (files.size() != 2) throw std::runtime_error{"Need exactly 2 input arguments"};
    const std::string& input = files[0];
    const std::string& output = files[1];
    Utility::RefuseOutputNameWithoutFileName(output);
    // Before any input is read: a name too long for its temporary files would fail at the end.
    BAM::IndexedBamWriter::RefuseTooLongFileName(output);
    const std::string nonPassing = NonPassingName(input);
    std::error_code ignored;
    if (!std::filesystem::exists(nonPassing, ignored))
        throw std::runtime_error{"Non-passing input is missing: " + nonPassing};
    Utility::RefuseInputsThatAreNotFiles({input, nonPassing, input + ".vki", nonPassing + ".vki"});
    Utility::RefuseOutputsThatAreInputs({output, output + ".vki"},
                                        {input, nonPassing, input + ".vki", nonPassing + ".vki"});

    // Everything is read and checked before the output is created.
    const BAM::BamReader inputReader{input};
    {
        // Not kept: its header may be as large as the input's, and its reads are read again.
        const BAM::BamReader nonPassingReader{nonPassing};
        RequireOneSplitRun(inputReader.Header(), input, nonPassingReader.Header(), nonPassing);
        // The stitched reads are read through the index, which never reaches the file's end.
        inputReader.RequireEndOfFileBlock();
        nonPassingReader.RequireEndOfFileBlock();
    }
    const BAM::BamHeader stitchHeader = inputReader.Header().DeepCopy();
    const BAM::BamHeader outputHeader = OutputHeader(inputReader.Header(), settings.commandLine);
    ZmwChoice choice;
    NonPassingReads nonPassingReads;
    {
        const BAM::VkiRawData nonPassingIndex{nonPassing + ".vki"};
        nonPassingReads = NonPassingReads{nonPassing, nonPassingIndex};
        choice = ChooseZmws(input, inputReader.Header(), nonPassingIndex, nonPassingReads);
    }
    ::setenv("VK_BAMREADER_THREADS", std::to_string(results.NumThreads()).c_str(), 1);
    BAM::ZmwGroupQuery groups{choice.toStitch, {input}};

    // The writer refuses a directory or device at the output name before any work is done, and a
    // failed run leaves what stood at the output's and its index's names before.
    RunCounts counts;
    {
        BAM::IndexedBamWriter writer{output, outputHeader, std::max<std::size_t>(4, results.NumThreads())};
        UndoRecordWriter recordWriter{writer, outputHeader};
        if (settings.serial) {
            RunSerial(groups, nonPassing, nonPassingReads, stitchHeader, recordWriter, counts);
        } else {
            RunParallel(groups, nonPassing, nonPassingReads, stitchHeader, recordWriter, settings, results.NumThreads(),
                        counts);
        }
        writer.Close();
    }
    LogEndOfRun(choice.inputReads, counts.stitchedReads, start);
}

}  // namespace

int UndoWorkflow::RunnerSubroutine(const CLI_v2::Results& results)
{
    const auto start = std::chrono::steady_clock::now();
    const UndoSettings settings{results};
    try {
        Run(results, settings, start);
    } catch (const std::exception& e) {
        VK_LOG(Logging::LogLevel::FATAL) << "ERROR: " << e.what();
        return 1;
    }
    return 0;
}

}  // namespace Veskor::Deconcat
