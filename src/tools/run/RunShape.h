#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "bam/io/BamReader.h"
#include "bam/io/IndexedBamWriter.h"
#include "src/tools/run/RunReport.h"

namespace Veskor::Deconcat {

// How a run shares out its thread count ("-j"): whether it runs serially, and every number of
// threads or chunks its parts take, from that count or fixed. They are all decided here and
// handed down, so that no part silently mirrors another's choice.
class RunShape
{
public:
    // Tasks the work queue holds per worker before Submit waits; as many results may wait for the
    // writer.
    static constexpr uint32_t kQueueRoomPerWorker = 2;

    // `threads` is the run's thread count, at least 1.
    RunShape(bool serial, uint32_t threads, RunLogTexts texts) : serial_{serial}, threads_{threads}, texts_{texts} {}

    // On the caller's thread alone: no work queue, no writer or progress thread.
    bool Serial() const noexcept { return serial_; }

    // The work queue's worker threads.
    uint32_t Workers() const noexcept { return threads_; }

    // Chunks alive at once between the reader and the writer: the tasks waiting in the queue and
    // the results waiting for the writer.
    std::size_t ChunksInFlight() const noexcept { return 2 * std::size_t{kQueueRoomPerWorker} * threads_; }

    // The bytes the chunks between the reader and the writer may hold at once (the work queue's
    // budget), for a run that an address-space limit leaves `roomKiB` of room as it starts; 0, no
    // budget, without a limit. Chunk counts alone let a run's peak follow how far the reader got
    // ahead of the writer, so that a limit passed one run and stopped the next: under a budget
    // taken from the room, what a run holds grows with the limit, not with its threads' timing.
    // Each input byte in flight takes about as much again as its result, and once written, its
    // buffers wait in the record pools, and the heap's gaps grow with them: at a quarter of the
    // room, split's peak came within 1 MB of the limit and some runs stopped where a lower limit
    // had let every run pass; at an eighth it stayed flat near the lowest limit that passes. At
    // least 1: a chunk larger than the budget goes alone.
    static std::uint64_t BytesInFlight(std::optional<std::uint64_t> roomKiB) noexcept
    {
        if (!roomKiB) return 0;
        return std::max<std::uint64_t>(*roomKiB * 1024 / kRoomPerByteInFlight, 1);
    }

    // The decompression threads of a reader that reads its file through.
    BAM::ReaderThreads ReaderThreads() const noexcept { return BAM::ReaderThreads{static_cast<int>(threads_)}; }

    // The writer threads of the output file that gets nearly all the bases: it compresses on the
    // thread count, but never on fewer threads than a side output.
    BAM::WriterThreads MainOutputThreads() const noexcept
    {
        return {.compression = std::max(kSideCompressionThreads, std::size_t{threads_}), .index = kIndexThreads};
    }

    // The writer threads of an output file that gets few of the bases (split's non-passing reads):
    // as many whatever the thread count.
    BAM::WriterThreads SideOutputThreads() const noexcept
    {
        return {.compression = kSideCompressionThreads, .index = kIndexThreads};
    }

    const RunLogTexts& Texts() const noexcept { return texts_; }

private:
    static constexpr std::size_t kSideCompressionThreads = 4;
    // The room each byte in flight is given (BytesInFlight).
    static constexpr std::uint64_t kRoomPerByteInFlight = 8;
    // An index is compressed at the end of the run, once its BAM file is complete.
    static constexpr std::size_t kIndexThreads = 4;

    bool serial_;
    uint32_t threads_;
    RunLogTexts texts_;
};

}  // namespace Veskor::Deconcat
