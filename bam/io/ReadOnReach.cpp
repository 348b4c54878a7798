#include "bam/io/ReadOnReach.h"

#include "bam/header/HtslibCalls.h"

namespace Veskor::BAM {

namespace {

// A BGZF block holds at most 64 kB, compressed or not.
constexpr std::uint64_t kLargestBlock = 64 << 10;
// What a threaded reader can hold ahead of its reader: htslib queues up to twice two blocks per
// thread (waiting to be inflated, and inflated), and one block is read and one handed out besides.
// A seek threw away 3, 9 and 17 blocks at 1, 4 and 8 threads where the reader kept up, and more at
// one thread under the sanitizers, whose reader is slow and keeps the queues full.
constexpr std::uint64_t kBlocksPerThread = 4;
constexpr std::uint64_t kBlocksInHand = 2;

}  // namespace

ReadOnReach::ReadOnReach(ReaderThreads threads) noexcept
    : bytes_{threads.count > 0
                 ? kLargestBlock * (kBlocksPerThread * static_cast<std::uint64_t>(threads.count) + kBlocksInHand)
                 : kLargestBlock}
{}

int ReadOver(BGZF* stream, std::uint64_t count, bam1_t* scratch, std::uint64_t& read)
{
    for (read = 0; read < count; ++read) {
        const int status = internal::ReadRecord(stream, scratch);
        if (status == -1 && stream->errcode != 0) return -2;
        if (status < 0) return status;
    }
    return 0;
}

}  // namespace Veskor::BAM
