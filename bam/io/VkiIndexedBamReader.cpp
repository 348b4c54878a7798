#include "bam/io/VkiIndexedBamReader.h"

#include <htslib/bgzf.h>
#include <htslib/sam.h>

#include <cerrno>
#include <deque>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "bam/header/ErrnoReason.h"
#include "bam/io/VkiRawData.h"

namespace Veskor::BAM {
namespace {

constexpr const char* kError = "[vkbam] indexed BAM reader ERROR: ";

}  // namespace

struct VkiIndexedBamReader::Private
{
    std::string fileName;
    VkiFilter filter;
    std::shared_ptr<const VkiRawData> index;
    std::deque<IndexRowBlock> blocks;
    std::uint64_t rowsReadFromFront = 0;
    // Row of the record the last raw read returned.
    std::uint64_t lastRow = 0;
    std::size_t seeks = 0;

    void AddRow(std::uint64_t row)
    {
        if (!blocks.empty() && blocks.back().firstRow + blocks.back().numRows == row) {
            ++blocks.back().numRows;
        } else {
            blocks.push_back(IndexRowBlock{row, 1, -1});
        }
    }

    void Restart()
    {
        blocks.clear();
        rowsReadFromFront = 0;
    }

    void SetOffsets()
    {
        for (IndexRowBlock& block : blocks) {
            block.virtualOffset =
                static_cast<std::int64_t>(index->basicData.fileOffset.at(block.firstRow));
        }
    }

    std::string FileLines() const { return "\n  file: " + fileName + "\n  index: " + index->fileName; }
};

VkiIndexedBamReader::VkiIndexedBamReader(VkiFilter filter, const BamFile& file,
                                         std::shared_ptr<const VkiRawData> index)
    : BamReader{file}, d_{std::make_unique<Private>()}
{
    d_->fileName = file.Filename();
    d_->index = std::move(index);
    SetFilter(filter);
}

VkiIndexedBamReader::~VkiIndexedBamReader() = default;

void VkiIndexedBamReader::SetFilter(const VkiFilter& filter)
{
    d_->filter = filter;
    d_->Restart();
    const std::uint64_t n = d_->index->numReads;
    if (n == 0) return;
    if (filter.IsEmpty()) {
        d_->blocks.push_back(IndexRowBlock{0, n, -1});
    } else {
        // Rows are asked in increasing order, so runs form as they are accepted.
        for (std::uint64_t row = 0; row < n; ++row) {
            if (filter.Accepts(*d_->index, row)) d_->AddRow(row);
        }
    }
    d_->SetOffsets();
}

void VkiIndexedBamReader::SetRows(std::span<const std::uint64_t> rows)
{
    d_->Restart();
    for (const std::uint64_t row : rows) {
        if (row >= d_->index->numReads) {
            throw std::out_of_range{"VkiIndexedBamReader: row " + std::to_string(row) +
                                    " outside the index of " + d_->fileName};
        }
        d_->AddRow(row);
    }
    d_->SetOffsets();
}

int VkiIndexedBamReader::ReadRawData(htsFile* file, bam1_t* record)
{
    if (d_->blocks.empty()) return -1;
    BGZF* stream = file->fp.bgzf;
    const IndexRowBlock& block = d_->blocks.front();
    if (d_->rowsReadFromFront == 0 &&
        bgzf_tell(stream) != block.virtualOffset) {
        // htslib's threaded reader does not come back from a seek after a failed block.
        if (stream->errcode != 0) return -2;
        errno = 0;
        if (bgzf_seek(stream, block.virtualOffset, SEEK_SET) != 0) {
            std::ostringstream message;
            message << "[vkbam] indexed BAM reader  ERROR: could not seek in BAM file:\n  file: "
                    << d_->fileName << "\n  offset: " << static_cast<std::uint64_t>(block.virtualOffset);
            AppendErrnoReason(message);
            throw std::runtime_error{message.str()};
        }
        ++d_->seeks;
    }
    const int status = bam_read1(stream, record);
    d_->lastRow = block.firstRow + d_->rowsReadFromFront;
    if (status == -1 && stream->errcode == 0) {
        throw std::runtime_error{std::string{kError} + "BAM file ends before row " +
                                 std::to_string(d_->lastRow) + " of its index (" +
                                 std::to_string(d_->index->numReads) + " rows):" + d_->FileLines()};
    }
    if (++d_->rowsReadFromFront == block.numRows) {
        d_->blocks.pop_front();
        d_->rowsReadFromFront = 0;
    }
    return status;
}

bool VkiIndexedBamReader::GetNext(BamRecord& record)
{
    if (!BamReader::GetNext(record)) return false;
    const std::int32_t expected = d_->index->basicData.holeNumber.at(d_->lastRow);
    const std::int32_t found = record.HoleNumber();
    if (found != expected) {
        throw std::runtime_error{std::string{kError} + "index does not match BAM file: row " +
                                 std::to_string(d_->lastRow) + " lists hole number " +
                                 std::to_string(expected) + ", its offset holds read " +
                                 record.Raw().Name() + " of hole number " + std::to_string(found) +
                                 ":" + d_->FileLines()};
    }
    return true;
}

std::size_t VkiIndexedBamReader::SeekCount() const { return d_->seeks; }

}  // namespace Veskor::BAM
