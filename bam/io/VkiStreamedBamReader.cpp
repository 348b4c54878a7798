#include "bam/io/VkiStreamedBamReader.h"

#include <htslib/bgzf.h>
#include <htslib/sam.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "bam/io/VkiIndexedBamReader.h"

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
    bool seeked = false;  // whether the last move was a seek to an offset of the index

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

    [[noreturn]] void ThrowEndsEarly() const
    {
        reader->RequireUnchanged();
        throw std::runtime_error{internal::IndexedReaderEndsEarly(fileName, rows.FileName(), lastRow, rows.NumReads())};
    }

    // After the read of row `row`'s record failed: the index's error when the move there was a
    // seek to an offset where the file holds no data.
    void RequireDataAt(std::uint64_t row, std::uint64_t offset) const
    {
        if (seeked && reader->OffsetMissesData(offset))
            throw std::runtime_error{internal::IndexedReaderOffsetMisses(fileName, rows.FileName(), row, offset)};
    }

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
            if (status == -1) {
                lastRow = from + read;
                ThrowEndsEarly();
            }
            return status;
        }
        errno = 0;
        seeked = true;
        if (bgzf_seek(stream, static_cast<std::int64_t>(offset), SEEK_SET) != 0) {
            const int error = errno;
            RequireDataAt(target, offset);
            errno = error;
            throw std::runtime_error{internal::IndexedReaderSeekFailed(fileName, static_cast<std::int64_t>(offset))};
        }
        return 0;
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
            if (status == -1) {
                lastRow = last;
                ThrowEndsEarly();
            }
            if (status != 0) {
                RequireDataAt(last, run.back().fileOffset);
                return status;
            }
        }
        const int status = bam_read1(stream, skipped.Raw().HtslibRecord());
        if (status >= 0) throw std::runtime_error{internal::IndexedReaderGoesOn(fileName, rows.FileName(), numReads)};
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
    const int status = bam_read1(stream, record);
    d_->lastRow = target;
    d_->lastHoleNumber = row.holeNumber;
    if (status == -1 && stream->errcode == 0) d_->ThrowEndsEarly();
    if (status < 0) d_->RequireDataAt(target, row.fileOffset);
    d_->positionRow = status >= 0 ? target + 1 : Private::kUnknownRow;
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
    if (!BamReader::GetNext(record)) return false;
    if (record.HoleNumber() != d_->lastHoleNumber) {
        RequireUnchanged();
        throw std::runtime_error{internal::IndexedReaderMismatch(d_->fileName, d_->rows.FileName(), d_->lastRow,
                                                                 d_->lastHoleNumber, record)};
    }
    return true;
}

}  // namespace Veskor::BAM
