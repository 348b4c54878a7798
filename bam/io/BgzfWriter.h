#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "bam/io/BgzfBlockPipeline.h"

namespace Veskor::BAM {

// Writes a BGZF file from an uncompressed stream, compressing its blocks with igzip at level 1
// on threads of its own. Blocks are cut as htslib cuts a BAM file: a block ends when it holds
// kBgzfBlockSize bytes, when the caller ends it, and before a record that would not fit in what
// is left of it; so the same stream gives blocks with the same uncompressed bounds.
//
// Marks stand for positions of the stream (the starts of records). Once the block holding a
// mark is in the file, the mark's virtual offset (the block's file offset << 16 | the position
// in the block) goes to the offset sink, on the caller's thread, in the order of the marks: an
// index can be written as the file grows, with no table of blocks kept.
//
// Driven by one thread. Errors are BgzfWriterException naming the file; a failure of a
// compressing or writing thread is thrown by the next call.
class BgzfWriter
{
public:
    using OffsetSink = std::function<void(std::uint64_t virtualOffset)>;

    // Writes to `fd`, a new empty file that stays the caller's, compressing on `threads`
    // threads (at least 1). Errors name `fileName`. `writeOutAsItGrows`: for a file that will be
    // renamed over another (BgzfBlockPipeline).
    BgzfWriter(int fd, std::string fileName, std::size_t threads, OffsetSink sink = {}, bool writeOutAsItGrows = false);
    // Without Close: stops the threads and leaves the file incomplete. Never throws.
    ~BgzfWriter();

    BgzfWriter(const BgzfWriter&) = delete;
    BgzfWriter& operator=(const BgzfWriter&) = delete;

    // Appends bytes, across as many blocks as they need.
    void Write(std::string_view bytes);
    // Appends one record as htslib's BAM writer does: ends the block first when the record
    // would not fit in it, marks the record's start, then writes it, `rest` behind `record`.
    void WriteRecord(std::string_view record, std::string_view rest = {});
    // Marks the position of the next byte written.
    void Mark();
    // Ends the current block when `size` more bytes would not fit in it.
    void EndBlockUnlessFits(std::size_t size);
    // Ends the current block unless it is empty, so the next byte starts a new one.
    void EndBlock();
    // Ends the last block, appends the end-of-file block and waits until all is in the file and
    // every mark has gone to the sink (a mark after the last byte points at the end of the last
    // block, or at the end-of-file block when the last block was full). Later calls do nothing;
    // the descriptor is not closed. On failure the file is incomplete and the writer unusable.
    void Close();

    // Bytes of the uncompressed stream written so far.
    std::uint64_t UncompressedOffset() const { return offset_; }

private:
    void PassMarks(const BgzfBlockPipeline::Block& block);
    void ThrowIfClosed() const;

    std::string fileName_;
    OffsetSink sink_;
    BgzfBlockPipeline pipeline_;
    std::uint64_t offset_ = 0;
    bool closed_ = false;
};

}  // namespace Veskor::BAM
