#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Veskor::BAM {

// Compresses BGZF blocks on a pool of threads and writes their members, in the order the blocks
// were submitted, to a file descriptor on a writing thread of its own. A fixed ring of blocks
// bounds the memory: the caller's thread waits while every block is in flight, and gets each
// block back once its member is in the file, with the offset it was written at.
//
// Driven by one thread: fill Current(), Submit(), and Finish() at the end. The first failure of a
// compressing or writing thread stops the pipeline and is rethrown by the next Submit or Finish.
class BgzfBlockPipeline
{
public:
    struct Block
    {
        std::string data;                  // uncompressed, at most kBgzfBlockSize bytes
        std::vector<std::uint16_t> marks;  // positions in `data` the caller wants placed
        std::vector<char> member;          // the compressed member
        std::uint64_t fileOffset = 0;      // where the member starts in the file, once written
    };
    // Receives each written block, in order, on the caller's thread.
    using WrittenHandler = std::function<void(const Block&)>;

    // Writes to `fd`, a new empty file that stays the caller's (file offsets count from where it
    // stands); errors name `fileName`. Starts `threads` compressing threads (at least 1) and a writing
    // one, with room for `blocksInFlight` blocks (at least 2). With `writeOutAsItGrows`, the file's
    // writeback to the disk is started as it grows (for a file that will be renamed over another).
    // A thread that cannot be created throws as Utility::ThrowThreadNotCreated does.
    BgzfBlockPipeline(int fd, std::string fileName, std::size_t threads, std::size_t blocksInFlight,
                      WrittenHandler written, bool writeOutAsItGrows = false);
    // Stops and joins every thread; blocks not yet written are dropped. Never throws.
    ~BgzfBlockPipeline();

    BgzfBlockPipeline(const BgzfBlockPipeline&) = delete;
    BgzfBlockPipeline& operator=(const BgzfBlockPipeline&) = delete;

    // The block the caller fills; empty, with no marks, until it is submitted. After a failure
    // it may still be in flight: ThrowIfFailed first.
    Block& Current() { return ring_[submitted_ % ring_.size()]; }
    // Queues the current block and makes the next one current, waiting while all are in flight.
    // Throws the stored failure, or what the written handler throws.
    void Submit();
    // Waits until every submitted block is written and handed back, then stops the threads.
    // Throws as Submit does; after a failure the file is incomplete.
    void Finish();
    // Throws the stored failure, if any; cheap enough for every call of the caller.
    void ThrowIfFailed();

private:
    void Compress() noexcept;
    void Write() noexcept;
    // Stores the first failure and wakes every waiter; called with the lock held.
    void FailLocked(std::exception_ptr error);
    // Hands back blocks written since the last call, waiting until `count` are; lock not held.
    void HandBackUntil(std::uint64_t count);
    void Stop() noexcept;

    int fd_;
    bool writeOutAsItGrows_;
    std::string fileName_;
    WrittenHandler onWritten_;
    std::vector<Block> ring_;
    std::vector<bool> compressed_;  // per ring slot, guarded by mutex_

    std::mutex mutex_;
    std::condition_variable toCompress_;
    std::condition_variable toWrite_;
    std::condition_variable toHandBack_;
    // Block counts since the start, each behind the one before it.
    std::uint64_t submitted_ = 0;      // written by the caller under the lock
    std::uint64_t taken_ = 0;          // taken by a compressing thread
    std::uint64_t compressing_ = 0;    // compressing threads at work on a block
    std::uint64_t written_ = 0;        // in the file
    std::uint64_t handedBack_ = 0;     // the caller's own
    std::uint64_t fileOffset_ = 0;     // the writing thread's own
    std::uint64_t writebackFrom_ = 0;  // the writing thread's own: where writeback was last started
    std::exception_ptr error_;
    std::atomic<bool> failed_ = false;  // error_ is set
    bool stopping_ = false;

    std::vector<std::thread> threads_;
};

}  // namespace Veskor::BAM
