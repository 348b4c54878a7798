#include "bam/io/BgzfBlockPipeline.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include <fcntl.h>

#include "bam/io/BgzfBlockCompressor.h"
#include "bam/io/IndexExceptions.h"
#include "core/runfiles/DescriptorBuffer.h"
#include "core/utility/ThreadStart.h"

namespace Veskor::BAM {
namespace {

// Blocks a compressing thread takes at a time. Waking a thread costs as much CPU time as
// compressing a good part of a block; taking two per wake-up halves the wake-ups.
constexpr std::uint64_t kBlocksPerTake = 2;

// Bytes written between two starts of the file's writeback. The pages of a file still dirty when it
// is renamed over another are written out by the rename (ext4's auto_da_alloc), which waits for
// gigabytes then; started as the file grows, the writeback goes on beside the run. A file renamed
// onto a free name is left to the system's own writeback: started here, it would hold the run to
// the disk's pace.
constexpr std::uint64_t kWritebackStep = std::uint64_t{32} << 20;

}  // namespace

BgzfBlockPipeline::BgzfBlockPipeline(int fd, std::string fileName, std::size_t threads, std::size_t blocksInFlight,
                                     WrittenHandler written, bool writeOutAsItGrows)
    : fd_{fd}
    , writeOutAsItGrows_{writeOutAsItGrows}
    , fileName_{std::move(fileName)}
    , onWritten_{std::move(written)}
    , ring_(std::max<std::size_t>(blocksInFlight, 2))
    , compressed_(ring_.size(), false)
{
    for (Block& block : ring_) block.data.reserve(kBgzfBlockSize);
    threads = std::max<std::size_t>(threads, 1);
    threads_.reserve(threads + 1);
    try {
        threads_.push_back(Utility::StartThread(&BgzfBlockPipeline::Write, this));
        for (std::size_t i = 0; i < threads; ++i) {
            threads_.push_back(Utility::StartThread(&BgzfBlockPipeline::Compress, this));
        }
    } catch (...) {
        Stop();
        throw;
    }
}

BgzfBlockPipeline::~BgzfBlockPipeline() { Stop(); }

void BgzfBlockPipeline::Submit()
{
    bool wake = false;
    {
        std::lock_guard lock{mutex_};
        if (error_) std::rethrow_exception(error_);
        ++submitted_;
        // A busy compressing thread takes the blocks waiting when it is done: one asleep is woken
        // for a whole take that none of the busy ones will have.
        wake = submitted_ - taken_ >= kBlocksPerTake * (compressing_ + 1);
    }
    if (wake) toCompress_.notify_one();
    // The next current block must be free: the one a ring ago handed back.
    HandBackUntil(submitted_ < ring_.size() ? 0 : submitted_ - ring_.size() + 1);
}

void BgzfBlockPipeline::Finish()
{
    HandBackUntil(submitted_);
    Stop();
}

void BgzfBlockPipeline::ThrowIfFailed()
{
    if (!failed_.load(std::memory_order_relaxed)) return;
    std::lock_guard lock{mutex_};
    std::rethrow_exception(error_);
}

void BgzfBlockPipeline::HandBackUntil(std::uint64_t count)
{
    std::uint64_t written = 0;
    {
        std::unique_lock lock{mutex_};
        // Blocks short of a take wait for no compressing thread: one is woken for them now.
        if (written_ < count && taken_ < submitted_) toCompress_.notify_all();
        toHandBack_.wait(lock, [&] { return error_ || written_ >= count; });
        if (error_) std::rethrow_exception(error_);
        written = written_;
    }
    // Blocks already written are handed back too, so their marks are placed without delay.
    try {
        for (; handedBack_ < written; ++handedBack_) {
            Block& block = ring_[handedBack_ % ring_.size()];
            if (onWritten_) onWritten_(block);
            block.data.clear();
            block.marks.clear();
        }
    } catch (...) {
        std::lock_guard lock{mutex_};
        FailLocked(std::current_exception());
        throw;
    }
}

void BgzfBlockPipeline::Compress() noexcept
{
    try {
        BgzfBlockCompressor compressor;
        while (true) {
            std::uint64_t first = 0;
            std::uint64_t count = 0;
            {
                std::unique_lock lock{mutex_};
                toCompress_.wait(lock, [&] { return stopping_ || taken_ < submitted_; });
                if (stopping_) return;
                first = taken_;
                count = std::min(kBlocksPerTake, submitted_ - taken_);
                taken_ += count;
                ++compressing_;
            }
            for (std::uint64_t i = 0; i < count; ++i) {
                Block& block = ring_[(first + i) % ring_.size()];
                try {
                    compressor.Compress(block.data, block.member);
                } catch (const std::exception& e) {
                    errno = 0;
                    throw BgzfWriterException{fileName_, std::string{"could not compress block ("} + e.what() + ")"};
                }
            }
            bool next = false;
            {
                std::lock_guard lock{mutex_};
                --compressing_;
                for (std::uint64_t i = 0; i < count; ++i) compressed_[(first + i) % ring_.size()] = true;
                // The writing thread writes on through the blocks compressed behind the one it
                // waits for: it is woken for that one only.
                next = written_ == first;
            }
            if (next) toWrite_.notify_one();
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        std::lock_guard lock{mutex_};
        FailLocked(error);
    }
}

void BgzfBlockPipeline::Write() noexcept
{
    while (true) {
        std::uint64_t index = 0;
        {
            std::unique_lock lock{mutex_};
            toWrite_.wait(lock,
                          [&] { return stopping_ || (written_ < submitted_ && compressed_[written_ % ring_.size()]); });
            if (stopping_) return;
            index = written_ % ring_.size();
        }
        Block& block = ring_[index];
        if (!Utility::WriteAllTo(fd_, {block.member.data(), block.member.size()})) {
            // Made before the lock is taken, with this thread's reason.
            const std::exception_ptr error =
                std::make_exception_ptr(BgzfWriterException{fileName_, "could not write file"});
            std::lock_guard lock{mutex_};
            FailLocked(error);
            return;
        }
        block.fileOffset = fileOffset_;
        fileOffset_ += block.member.size();
        if (writeOutAsItGrows_ && fileOffset_ - writebackFrom_ >= kWritebackStep) {
            // Only a hint: the file's own writes and its close report any failure.
            ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
            writebackFrom_ = fileOffset_;
        }
        {
            std::lock_guard lock{mutex_};
            compressed_[index] = false;
            ++written_;
        }
        toHandBack_.notify_one();
    }
}

void BgzfBlockPipeline::FailLocked(std::exception_ptr error)
{
    if (!error_) error_ = std::move(error);
    failed_ = true;
    stopping_ = true;
    toCompress_.notify_all();
    toWrite_.notify_all();
    toHandBack_.notify_all();
}

void BgzfBlockPipeline::Stop() noexcept
{
    {
        std::lock_guard lock{mutex_};
        stopping_ = true;
    }
    toCompress_.notify_all();
    toWrite_.notify_all();
    for (std::thread& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

}  // namespace Veskor::BAM
