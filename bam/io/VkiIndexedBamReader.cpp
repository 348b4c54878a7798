#include "bam/io/VkiIndexedBamReader.h"

#include <htslib/bgzf.h>
#include <htslib/sam.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <stdexcept>
#include <utility>
#include <vector>

#include "bam/header/BamErrors.h"
#include "bam/io/ReadOnReach.h"
#include "bam/io/VkiRawData.h"
#include "core/utility/ErrorText.h"

namespace Veskor::BAM {
struct VkiIndexedBamReader::Private
{
    std::string fileName;
    std::shared_ptr<const VkiRawData> index;
    std::deque<IndexRowBlock> blocks;
    std::uint64_t rowsReadFromFront = 0;
    // Row of the record the last raw read returned.
    std::uint64_t lastRow = 0;
    std::size_t seeks = 0;
    // Row of the record the stream stands at; kUnknownRow after a failure. A new reader
    // stands at its first record.
    static constexpr std::uint64_t kUnknownRow = ~std::uint64_t{0};
    std::uint64_t positionRow = 0;
    BamRecord skipped;  // records read over between runs
    ReadOnReach reach{ReaderThreads{}};

    // Whether to read on from row `from` to row `to` rather than seek (ReadOnReach).
    bool ReadsOn(std::uint64_t from, std::uint64_t to) const
    {
        const std::vector<std::uint64_t>& offsets = index->basicData.fileOffset;
        return from < to && to < offsets.size() && reach.Reaches(offsets[from], offsets[to]);
    }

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
            block.virtualOffset = static_cast<std::int64_t>(index->basicData.fileOffset.at(block.firstRow));
        }
    }
};

VkiIndexedBamReader::VkiIndexedBamReader(VkiFilter filter, const BamFile& file, std::shared_ptr<const VkiRawData> index,
                                         std::optional<ReaderThreads> threads)
    : VkiIndexedBamReader{std::move(filter), file, std::move(index), threads.value_or(ReaderThreads{}),
                          ReadOnReach{threads.value_or(ReaderThreads{})}}
{}

VkiIndexedBamReader::VkiIndexedBamReader(VkiFilter filter, const BamFile& file, std::shared_ptr<const VkiRawData> index,
                                         ReaderThreads threads, ReadOnReach reach)
    : BamReader{file, threads}
    , d_{std::make_unique<Private>()}
{
    d_->reach = reach;
    Init(std::move(filter), file, std::move(index));
}

VkiIndexedBamReader::VkiIndexedBamReader(VkiFilter filter, const BamFile& file, std::shared_ptr<const VkiRawData> index,
                                         ScatteredReads scattered)
    : BamReader{file, scattered}
    , d_{std::make_unique<Private>()}
{
    Init(std::move(filter), file, std::move(index));
}

void VkiIndexedBamReader::Init(VkiFilter filter, const BamFile& file, std::shared_ptr<const VkiRawData> index)
{
    d_->fileName = file.Filename();
    d_->index = std::move(index);
    SetFilter(filter);
}

VkiIndexedBamReader::~VkiIndexedBamReader() = default;

void VkiIndexedBamReader::SetFilter(const VkiFilter& filter)
{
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
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] >= d_->index->numReads) {
            throw std::out_of_range{"VkiIndexedBamReader: row " + std::to_string(rows[i]) + " outside the index of " +
                                    d_->fileName};
        }
        if (i > 0 && rows[i] <= rows[i - 1]) {
            throw std::invalid_argument{"VkiIndexedBamReader: rows not ascending"};
        }
        d_->AddRow(rows[i]);
    }
    d_->SetOffsets();
}

int VkiIndexedBamReader::ReadRawData(htsFile* file, bam1_t* record)
{
    if (d_->blocks.empty()) return -1;
    BGZF* stream = file->fp.bgzf;
    const IndexRowBlock& block = d_->blocks.front();
    bool seeked = false;
    if (d_->rowsReadFromFront == 0 && d_->positionRow != block.firstRow) {
        // htslib's threaded reader does not come back from a seek after a failed block.
        if (stream->errcode != 0) return -2;
        const std::uint64_t from = d_->positionRow;
        d_->positionRow = Private::kUnknownRow;
        if (d_->ReadsOn(from, block.firstRow)) {
            std::uint64_t read = 0;
            const int status = ReadOver(stream, block.firstRow - from, d_->skipped.Raw().HtslibRecord(), read);
            if (status == -1) {
                d_->lastRow = from + read;
                ThrowEndsEarly();
            }
            if (status != 0) return status;
        } else {
            errno = 0;
            if (bgzf_seek(stream, block.virtualOffset, SEEK_SET) != 0) {
                const int error = errno;
                RequireDataAt(block.firstRow, block.virtualOffset);
                errno = error;
                throw std::runtime_error{internal::IndexedReaderSeekFailed(d_->fileName, block.virtualOffset)};
            }
            ++d_->seeks;
            seeked = true;
        }
    }
    const int status = bam_read1(stream, record);
    d_->lastRow = block.firstRow + d_->rowsReadFromFront;
    if (status == -1 && stream->errcode == 0) ThrowEndsEarly();
    if (status < 0 && seeked) RequireDataAt(block.firstRow, block.virtualOffset);
    d_->positionRow = status >= 0 ? d_->lastRow + 1 : Private::kUnknownRow;
    if (++d_->rowsReadFromFront == block.numRows) {
        d_->blocks.pop_front();
        d_->rowsReadFromFront = 0;
    }
    return status;
}

void VkiIndexedBamReader::ThrowEndsEarly() const
{
    RequireUnchanged();
    throw std::runtime_error{
        internal::IndexedReaderEndsEarly(d_->fileName, d_->index->fileName, d_->lastRow, d_->index->numReads)};
}

bool VkiIndexedBamReader::GetNext(BamRecord& record)
{
    if (!BamReader::GetNext(record)) return false;
    const std::int32_t expected = d_->index->basicData.holeNumber.at(d_->lastRow);
    const std::int32_t found = record.HoleNumber();
    if (found != expected) {
        RequireUnchanged();
        throw std::runtime_error{
            internal::IndexedReaderMismatch(d_->fileName, d_->index->fileName, d_->lastRow, expected, record)};
    }
    return true;
}

void VkiIndexedBamReader::RequireDataAt(std::uint64_t row, std::int64_t virtualOffset) const
{
    if (OffsetMissesData(static_cast<std::uint64_t>(virtualOffset))) {
        throw std::runtime_error{internal::IndexedReaderOffsetMisses(d_->fileName, d_->index->fileName, row,
                                                                     static_cast<std::uint64_t>(virtualOffset))};
    }
}

std::size_t VkiIndexedBamReader::SeekCount() const { return d_->seeks; }

namespace internal {
namespace {

// The read, when the error is about one, comes first, as in every error about a read in a file.
Utility::ErrorText IndexedReaderError(const std::string& what, const std::string& fileName,
                                      const std::string& indexName, const BamRecord* read = nullptr)
{
    Utility::ErrorText text{BamErrors::IndexedBamReader, what};
    if (read != nullptr) text.Read(read->Raw().Name());
    return text.File(fileName).Name("index", indexName);
}

}  // namespace

std::string IndexedReaderEndsEarly(const std::string& fileName, const std::string& indexName, std::uint64_t row,
                                   std::uint64_t numReads)
{
    return IndexedReaderError(
        "BAM file ends before row " + std::to_string(row) + " of its index (" + std::to_string(numReads) + " rows):",
        fileName, indexName);
}

std::string IndexedReaderMismatch(const std::string& fileName, const std::string& indexName, std::uint64_t row,
                                  std::int32_t expected, const BamRecord& found)
{
    return IndexedReaderError("index does not match BAM file: row " + std::to_string(row) + " lists hole number " +
                                  std::to_string(expected) + ", its offset holds a read of hole number " +
                                  std::to_string(found.HoleNumber()) + ":",
                              fileName, indexName, &found);
}

std::string IndexedReaderGoesOn(const std::string& fileName, const std::string& indexName, std::uint64_t numReads)
{
    return IndexedReaderError("BAM file holds records after the last row of its index (" + std::to_string(numReads) +
                                  " rows); the index was written for a shorter file:",
                              fileName, indexName);
}

std::string IndexedReaderOffsetMisses(const std::string& fileName, const std::string& indexName, std::uint64_t row,
                                      std::uint64_t virtualOffset)
{
    return IndexedReaderError("index does not match BAM file: row " + std::to_string(row) + " gives offset " +
                                  std::to_string(virtualOffset) + ", where the file holds no record:",
                              fileName, indexName);
}

std::string IndexedReaderSeekFailed(const std::string& fileName, std::int64_t virtualOffset)
{
    return Utility::ErrorText{BamErrors::IndexedBamReader, "could not seek in BAM file:"}
        .File(fileName)
        .Line("offset", std::to_string(static_cast<std::uint64_t>(virtualOffset)))
        .ErrnoReason();
}

}  // namespace internal

}  // namespace Veskor::BAM
