/*
 * Fills the pipeline's current block from a byte stream, submitting it when full or ended, and
 * records marks as positions in the block being filled. The pipeline hands each written block back
 * to PassMarks, which turns its marks into virtual offsets for the sink.
 */
#include "bam/io/BgzfWriter.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "bam/io/BgzfBlockCompressor.h"
#include "bam/io/IndexExceptions.h"

namespace Veskor::BAM {
namespace {

// Blocks in flight per compressing thread: enough that no thread waits for the writing one.
constexpr std::size_t kBlocksPerThread = 4;

}  // namespace

// fileName_ and sink_ are declared before pipeline_, so both are set before the pipeline copies
// the name or calls PassMarks.
BgzfWriter::BgzfWriter(int fd, std::string fileName, std::size_t threads, OffsetSink sink, bool writeOutAsItGrows)
    : fileName_{std::move(fileName)}
    , sink_{std::move(sink)}
    , pipeline_{fd,
                fileName_,
                std::max<std::size_t>(threads, 1),
                kBlocksPerThread * std::max<std::size_t>(threads, 1),
                [this](const BgzfBlockPipeline::Block& block) { PassMarks(block); },
                writeOutAsItGrows}
{}

BgzfWriter::~BgzfWriter() = default;

void BgzfWriter::Write(std::string_view bytes)
{
    ThrowIfClosed();
    pipeline_.ThrowIfFailed();
    offset_ += bytes.size();
    while (!bytes.empty()) {
        std::string& data = pipeline_.Current().data;
        // With 65,000 bytes in the block and 1,000 to write, 280 fill it to 0xff00 and the other
        // 720 start the next block.
        const std::size_t take = std::min(bytes.size(), kBgzfBlockSize - data.size());
        data.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (data.size() == kBgzfBlockSize) pipeline_.Submit();
    }
}

void BgzfWriter::WriteRecord(std::string_view record, std::string_view rest)
{
    EndBlockUnlessFits(record.size() + rest.size());
    Mark();
    Write(record);
    Write(rest);
}

void BgzfWriter::Mark()
{
    ThrowIfClosed();
    // After a failed Submit the current block may still be in flight.
    pipeline_.ThrowIfFailed();
    BgzfBlockPipeline::Block& block = pipeline_.Current();
    // A full block is submitted at once, so the position is always below 0xff00 and fits 16 bits.
    block.marks.push_back(static_cast<std::uint16_t>(block.data.size()));
}

void BgzfWriter::EndBlockUnlessFits(std::size_t size)
{
    ThrowIfClosed();
    pipeline_.ThrowIfFailed();
    if (pipeline_.Current().data.size() + size > kBgzfBlockSize) EndBlock();
}

void BgzfWriter::EndBlock()
{
    ThrowIfClosed();
    pipeline_.ThrowIfFailed();
    // An empty block would compress to an end-of-file member in the middle of the file.
    if (!pipeline_.Current().data.empty()) pipeline_.Submit();
}

void BgzfWriter::Close()
{
    if (closed_) return;
    // Set first, so after a failing Close later calls throw and another Close does nothing.
    closed_ = true;
    pipeline_.ThrowIfFailed();
    if (!pipeline_.Current().data.empty()) pipeline_.Submit();
    // An empty block becomes the end-of-file member, and takes the marks after the last byte.
    pipeline_.Submit();
    pipeline_.Finish();
}

void BgzfWriter::PassMarks(const BgzfBlockPipeline::Block& block)
{
    if (!sink_) return;
    // A mark at 120 in the block at file byte 5000 gives 5000 << 16 | 120 = 327,680,120.
    for (const std::uint16_t mark : block.marks) sink_(block.fileOffset << 16 | mark);
}

void BgzfWriter::ThrowIfClosed() const
{
    if (closed_) {
        errno = 0;
        throw BgzfWriterException{fileName_, "write after close"};
    }
}

}  // namespace Veskor::BAM
