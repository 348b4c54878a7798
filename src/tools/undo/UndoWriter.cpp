#include "src/tools/undo/UndoWriter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "core/logging/Logger.h"
#include "core/utility/TimeUtils.h"
#include "src/tools/StopSignal.h"

namespace Veskor::Deconcat {

UndoRecordWriter::UndoRecordWriter(BAM::IndexedBamWriter& writer, BAM::BamHeader outputHeader)
    : writer_{writer}
    , outputHeader_{std::move(outputHeader)}
{}

const std::string& UndoRecordWriter::RevertedId(const BAM::BamRecord& record)
{
    const auto text = record.Raw().TagText("RG");
    std::string id{text ? *text : std::string_view{}};
    auto it = revertedIds_.find(id);
    if (it == revertedIds_.end()) {
        BAM::ReadGroupRecord readGroup = record.ReadGroup();
        readGroup.RevertFromSegment();
        it = revertedIds_.emplace(std::move(id), readGroup.Id()).first;
    }
    return it->second;
}

void UndoRecordWriter::Write(BAM::BamRecord& record)
{
    const std::string& id = RevertedId(record);
    record.SetHeader(outputHeader_);
    record.SetReadGroupId(id);
    writer_.Write(record);
}

void UndoWorkerThread(UndoWorkQueue& queue, UndoRecordWriter& writer, bool stderrJsonLog)
{
    const auto start = std::chrono::steady_clock::now();
    StopSignal running;
    std::atomic<int64_t> records{0};
    std::atomic<int64_t> bases{0};

    std::thread progress{[&running, &records, &bases, stderrJsonLog] {
        static_cast<void>(stderrJsonLog);  // accepted, changes nothing
        while (running.Running()) {
            for (int step = 0; step < 10 && running.Running(); ++step) running.SleepFor(std::chrono::milliseconds{100});
            VK_LOG(Logging::LogLevel::INFO) << records.load() << " reads / " << Utility::FormatBaseCount(bases.load());
        }
    }};

    while (queue.Consume([&](UndoResult&& result) {
        for (std::unique_ptr<BAM::BamRecord>& record : result) {
            bases += record->Raw().SequenceLength();
            writer.Write(*record);
            record.reset();
            ++records;
        }
    })) {
    }

    running.Stop();
    progress.join();

    const int64_t milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // A run shorter than a millisecond counts as one, so the rate is always a number.
    const auto throughput = static_cast<int64_t>(static_cast<double>(bases.load()) * 60000.0 /
                                                 static_cast<double>(std::max<int64_t>(milliseconds, 1)));
    VK_LOG(Logging::LogLevel::INFO) << "Output Reads    : " << records.load();
    VK_LOG(Logging::LogLevel::INFO) << "Yield           : " << Utility::FormatBaseCount(bases.load());
    VK_LOG(Logging::LogLevel::INFO) << "Throughput      : " << Utility::FormatBaseCount(throughput) << "/min";
}

}  // namespace Veskor::Deconcat
