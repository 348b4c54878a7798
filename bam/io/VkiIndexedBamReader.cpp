/*
 * Turns a .vki index selection into a deque of row runs, each carrying the BGZF virtual offset of
 * its first row, and reads only those records. SetFilter and SetRows rebuild the runs and restart
 * reading. BamReader calls ReadRawData for each raw record: at the start of a run it either reads
 * over the gap or seeks, then it reads one record and pops the run once all its rows are returned.
 * GetNext then checks the record's hole number against the index row that ReadRawData noted in
 * lastRow. positionRow, seeked and recordRead carry state between these two steps.
 */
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
#include "bam/header/HtslibCalls.h"
#include "bam/io/ReadOnReach.h"
#include "bam/io/VkiRawData.h"
#include "core/utility/ErrorText.h"
#include "core/utility/ResourceLimits.h"

namespace Veskor::BAM {
struct VkiIndexedBamReader::Private
{
    std::string fileName;
    std::shared_ptr<const VkiRawData> index;
    std::deque<IndexRowBlock> blocks;
    // Rows of blocks.front() already returned; 0 means the next read begins that run and may need
    // to reposition the stream.
    std::uint64_t rowsReadFromFront = 0;
    // Row of the record the last raw read returned.
    std::uint64_t lastRow = 0;
    std::size_t seeks = 0;
    // Whether the last raw read sought its record at `lastOffset`, and read one.
    bool seeked = false;
    bool recordRead = false;
    std::uint64_t lastOffset = 0;
    // Row of the record the stream stands at; kUnknownRow after a failure. A new reader
    // stands at its first record.
    static constexpr std::uint64_t kUnknownRow = ~std::uint64_t{0};
    std::uint64_t positionRow = 0;
    // Scratch record into which ReadOver decodes the skipped rows; the records are not kept.
    BamRecord skipped;  // records read over between runs
    ReadOnReach reach{ReaderThreads{}};

    // Whether to read on from row `from` to row `to` rather than seek (ReadOnReach).
    bool ReadsOn(std::uint64_t from, std::uint64_t to) const
    {
        const std::vector<std::uint64_t>& offsets = index->basicData.fileOffset;
        // Reading on only goes forward, and the bound keeps the lookup of row `to` inside the
        // offset column.
        return from < to && to < offsets.size() && reach.Reaches(offsets[from], offsets[to]);
    }

    void AddRow(std::uint64_t row)
    {
        // Extends the last run when the row follows it: rows 4, 5, 6, 9 give runs {4, 3} and {9,
        // 1}.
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
            // at() throws std::out_of_range when the index was loaded without its file-offset
            // column.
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
    // Private is built with a default reach, so the chosen one replaces it here.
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
    // With no rows, the run deque stays empty and ReadRawData returns -1 on its first call.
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
    d_->recordRead = false;
    d_->seeked = false;
    if (d_->blocks.empty()) return -1;
    BGZF* stream = file->fp.bgzf;
    const IndexRowBlock& block = d_->blocks.front();
    const auto offset = static_cast<std::uint64_t>(block.virtualOffset);
    // For example, if the last run ended at row 9 (positionRow 10) and the next run starts at row
    // 10, the stream is already there, so it neither seeks nor reads over.
    if (d_->rowsReadFromFront == 0 && d_->positionRow != block.firstRow) {
        // htslib's threaded reader does not come back from a seek after a failed block.
        if (stream->errcode != 0) return -2;
        const std::uint64_t from = d_->positionRow;
        // Stays unknown unless the step succeeds, so after a failure ReadsOn is false and the next
        // run seeks.
        d_->positionRow = Private::kUnknownRow;
        if (d_->ReadsOn(from, block.firstRow)) {
            std::uint64_t read = 0;
            // `read` counts the rows passed; a status of -1 means the file ended after them, at
            // row from + read.
            const int status = ReadOver(stream, block.firstRow - from, d_->skipped.Raw().HtslibRecord(), read);
            if (status == -1) Disagreement().EndsBefore(from + read);
            if (status != 0) return status;
        } else {
            errno = 0;
            if (bgzf_seek(stream, block.virtualOffset, SEEK_SET) != 0) {
                const int error = errno;
                Utility::ThrowIfMemoryExhausted(error);
                Disagreement().RequireDataAt(block.firstRow, offset);
                // errno is restored because the calls in between may change it, and the error text
                // reads errno.
                errno = error;
                throw std::runtime_error{internal::IndexedReaderSeekFailed(d_->fileName, block.virtualOffset)};
            }
            ++d_->seeks;
            d_->seeked = true;
        }
    }
    const int status = internal::ReadRecord(stream, record);
    // Taken before the run may be popped below, so it names the row of this record.
    d_->lastRow = block.firstRow + d_->rowsReadFromFront;
    d_->lastOffset = offset;
    if (status < 0 && d_->seeked) Disagreement().NoRecordAt(d_->lastRow, offset);
    if (status == -1 && stream->errcode == 0) Disagreement().EndsBefore(d_->lastRow);
    d_->positionRow = status >= 0 ? d_->lastRow + 1 : Private::kUnknownRow;
    // Once the run's last row is returned, the run is dropped and the next call starts the
    // following run.
    if (++d_->rowsReadFromFront == block.numRows) {
        d_->blocks.pop_front();
        d_->rowsReadFromFront = 0;
    }
    d_->recordRead = status >= 0;
    return status;
}

IndexDisagreement VkiIndexedBamReader::Disagreement() const
{
    return IndexDisagreement{*this, d_->index->fileName, d_->index->numReads};
}

bool VkiIndexedBamReader::GetNext(BamRecord& record)
{
    std::int32_t found = 0;
    try {
        if (!BamReader::GetNext(record)) return false;
        // Inside the try, so a failure to take the hole number is also checked against the seek.
        found = record.HoleNumber();
    } catch (const std::runtime_error&) {
        // A record that cannot be taken where a seek put the reader, its references, tags or name
        // garbage: an offset inside a record of another file.
        if (d_->recordRead && d_->seeked) Disagreement().NoRecordAt(d_->lastRow, d_->lastOffset);
        throw;
    }
    // lastRow was set by the ReadRawData call made within BamReader::GetNext.
    const std::int32_t expected = d_->index->basicData.holeNumber.at(d_->lastRow);
    if (found != expected) Disagreement().OtherHoleNumber(d_->lastRow, expected, record);
    return true;
}

std::size_t VkiIndexedBamReader::SeekCount() const { return d_->seeks; }

namespace internal {

std::string IndexedReaderSeekFailed(const std::string& fileName, std::int64_t virtualOffset)
{
    // ErrnoReason words the current errno, which the caller restores before this call.
    return Utility::ErrorText{BamErrors::IndexedBamReader, "could not seek in BAM file:"}
        .File(fileName)
        .Line("offset", std::to_string(static_cast<std::uint64_t>(virtualOffset)))
        .ErrnoReason();
}

}  // namespace internal

}  // namespace Veskor::BAM
