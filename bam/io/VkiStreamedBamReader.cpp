#include "bam/io/VkiStreamedBamReader.h"

#include <htslib/bgzf.h>
#include <htslib/sam.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "bam/header/HtslibCalls.h"
#include "bam/io/VkiIndexedBamReader.h"
#include "core/utility/ResourceLimits.h"

namespace Veskor::BAM {

struct VkiStreamedBamReader::Private
{
    static constexpr std::uint64_t kUnknownRow = ~std::uint64_t{0};

    std::string fileName;
    ReadOnReach reach;
    VkiRowStream rows;
    ZmwChoice choose;
    std::vector<VkiRowStream::Row> run;  // the rows of one hole number, chosen or not together
    std::size_t runNext = 0;
    bool runChosen = false;
    VkiRowStream::Row ahead;  // the first row after the run
    bool haveAhead = false;
    std::uint64_t streamRow = 0;       // row NextRow hands out next
    std::uint64_t positionRow = 0;     // row of the record the file stands at; kUnknownRow after a failure
    std::uint64_t positionOffset = 0;  // the index's offset of that record, once its row is streamed
    std::uint64_t lastRow = 0;         // row of the record the last raw read returned
    std::int32_t lastHoleNumber = 0;
    BamRecord skipped;  // records read over between runs
    const VkiStreamedBamReader* reader = nullptr;
    bool seeked = false;      // whether the last move was a seek to an offset of the index
    bool recordRead = false;  // whether the last raw read read a record, at `lastOffset`
    std::uint64_t lastOffset = 0;

    Private(const BamFile& file, VkiRowStream&& stream, ZmwChoice&& choice, ReadOnReach readOn)
        : fileName{file.Filename()}
        , reach{readOn}
        , rows{std::move(stream)}
        , choose{std::move(choice)}
    {
        haveAhead = rows.Next(ahead);
    }

    // The next row and whether it was chosen; false after the last.
    bool NextRow(VkiRowStream::Row& row, bool& chosen)
    {
        if (runNext == run.size()) {
            if (!haveAhead) return false;
            run.clear();
            runNext = 0;
            do {
                run.push_back(ahead);
                haveAhead = rows.Next(ahead);
            } while (haveAhead && ahead.holeNumber == run.front().holeNumber);
            runChosen = choose(run);
        }
        row = run[runNext++];
        chosen = runChosen;
        return true;
    }

    IndexDisagreement Disagreement() const { return IndexDisagreement{*reader, rows.FileName(), rows.NumReads()}; }

    // Brings the file from the record of row `positionRow` to that of row `target`, at virtual
    // offset `offset`: reads on over the records between where `reach` allows by the index's
    // offsets, seeks otherwise. 0, or a failed read's status.
    int MoveTo(BGZF* stream, std::uint64_t target, std::uint64_t offset)
    {
        // htslib's threaded reader does not come back from a seek after a failed block.
        if (stream->errcode != 0) return -2;
        const std::uint64_t from = positionRow;
        positionRow = kUnknownRow;
        seeked = false;
        if (from < target && reach.Reaches(positionOffset, offset)) {
            std::uint64_t read = 0;
            const int status = ReadOver(stream, target - from, skipped.Raw().HtslibRecord(), read);
            if (status == -1) Disagreement().EndsBefore(from + read);
            return status;
        }
        errno = 0;
        seeked = true;
        if (bgzf_seek(stream, static_cast<std::int64_t>(offset), SEEK_SET) != 0) {
            const int error = errno;
            Utility::ThrowIfMemoryExhausted(error);
            Disagreement().RequireDataAt(target, offset);
            errno = error;
            throw std::runtime_error{internal::IndexedReaderSeekFailed(fileName, static_cast<std::int64_t>(offset))};
        }
        return 0;
    }

    // That `record`, read raw for row `row` (at `indexRow.fileOffset` when the move there was a
    // seek), is a record of the row's hole number.
    void RequireHoleNumber(std::uint64_t row, const VkiRowStream::Row& indexRow, BamRecord& record) const
    {
        std::int32_t found = 0;
        try {
            record.Raw().RebuildTagIndex();
            found = record.HoleNumber();
        } catch (const std::runtime_error&) {
            if (seeked) Disagreement().NoRecordAt(row, indexRow.fileOffset);
            throw;
        }
        if (found != indexRow.holeNumber) Disagreement().OtherHoleNumber(row, indexRow.holeNumber, record);
    }

    // The raw read step after the last row: the file must end behind the last row's record, as
    // records after it are reads the index does not list, which nothing would read. Goes to that
    // record first when the file stands elsewhere. -1 at the end, or a failed read's status.
    int ReadEnd(BGZF* stream)
    {
        if (endRead) return -1;
        endRead = true;
        seeked = false;
        const std::uint64_t numReads = rows.NumReads();
        if (positionRow != numReads) {
            const std::uint64_t last = numReads - 1;
            if (positionRow != last) {
                const int moved = MoveTo(stream, last, run.back().fileOffset);
                if (moved != 0) return moved;
            }
            std::uint64_t read = 0;
            const int status = ReadOver(stream, 1, skipped.Raw().HtslibRecord(), read);
            if (status < 0 && seeked) Disagreement().NoRecordAt(last, run.back().fileOffset);
            if (status == -1) Disagreement().EndsBefore(last);
            if (status != 0) return status;
            RequireHoleNumber(last, run.back(), skipped);
        }
        const int status = internal::ReadRecord(stream, skipped.Raw().HtslibRecord());
        if (status >= 0) Disagreement().RecordsAfterLastRow();
        if (status == -1 && stream->errcode != 0) return -2;
        return status;
    }

    bool endRead = false;
};

VkiStreamedBamReader::VkiStreamedBamReader(const BamFile& file, VkiRowStream rows, ZmwChoice choose,
                                           ReaderThreads threads)
    : VkiStreamedBamReader{file, std::move(rows), std::move(choose), threads, ReadOnReach{threads}}
{}

VkiStreamedBamReader::VkiStreamedBamReader(const BamFile& file, VkiRowStream rows, ZmwChoice choose,
                                           ReaderThreads threads, ReadOnReach reach)
    : BamReader{file, threads}
    , d_{std::make_unique<Private>(file, std::move(rows), std::move(choose), reach)}
{
    d_->reader = this;
}

VkiStreamedBamReader::~VkiStreamedBamReader() = default;

int VkiStreamedBamReader::ReadRawData(htsFile* file, bam1_t* record)
{
    d_->recordRead = false;
    VkiRowStream::Row row;
    bool chosen = false;
    for (;; ++d_->streamRow) {
        if (!d_->NextRow(row, chosen)) return d_->ReadEnd(file->fp.bgzf);
        if (d_->streamRow == d_->positionRow) d_->positionOffset = row.fileOffset;
        if (chosen) break;
    }
    const std::uint64_t target = d_->streamRow++;
    BGZF* stream = file->fp.bgzf;
    d_->seeked = false;
    if (d_->positionRow != target) {
        const int moved = d_->MoveTo(stream, target, row.fileOffset);
        if (moved != 0) return moved;
    }
    const int status = internal::ReadRecord(stream, record);
    d_->lastRow = target;
    d_->lastHoleNumber = row.holeNumber;
    d_->lastOffset = row.fileOffset;
    if (status < 0 && d_->seeked) d_->Disagreement().NoRecordAt(target, row.fileOffset);
    if (status == -1 && stream->errcode == 0) d_->Disagreement().EndsBefore(target);
    d_->positionRow = status >= 0 ? target + 1 : Private::kUnknownRow;
    d_->recordRead = status >= 0;
    return status;
}

void RequireEndAfterIndex(const BamFile& file, const Utility::PinnedInput& index)
{
    VkiStreamedBamReader reader{file, VkiRowStream{index, VKI_HOLE_NUMBER | VKI_FILE_OFFSET},
                                [](std::span<const VkiRowStream::Row>) { return false; }, ReaderThreads{0}};
    BamRecord record;
    reader.GetNext(record);
}

bool VkiStreamedBamReader::GetNext(BamRecord& record)
{
    std::int32_t found = 0;
    try {
        if (!BamReader::GetNext(record)) return false;
        found = record.HoleNumber();
    } catch (const std::runtime_error&) {
        // As VkiIndexedBamReader::GetNext: garbage where a seek put the reader.
        if (d_->recordRead && d_->seeked) d_->Disagreement().NoRecordAt(d_->lastRow, d_->lastOffset);
        throw;
    }
    if (found != d_->lastHoleNumber) d_->Disagreement().OtherHoleNumber(d_->lastRow, d_->lastHoleNumber, record);
    return true;
}

}  // namespace Veskor::BAM
