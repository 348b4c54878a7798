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
    VkiRowStream rows;
    ZmwChoice choose;
    std::vector<VkiRowStream::Row> run;  // the rows of one hole number, chosen or not together
    std::size_t runNext = 0;
    bool runChosen = false;
    VkiRowStream::Row ahead;  // the first row after the run
    bool haveAhead = false;
    std::uint64_t streamRow = 0;    // row NextRow hands out next
    std::uint64_t positionRow = 0;  // row of the record the file stands at; kUnknownRow after a failure
    std::uint64_t lastRow = 0;      // row of the record the last raw read returned
    std::int32_t lastHoleNumber = 0;
    BamRecord skipped;  // records read over between runs

    Private(const BamFile& file, VkiRowStream&& stream, ZmwChoice&& choice)
        : fileName{file.Filename()}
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
        throw std::runtime_error{internal::IndexedReaderEndsEarly(fileName, rows.FileName(), lastRow, rows.NumReads())};
    }

    // The raw read step after the last row: the file must end behind the last row's record, as
    // records after it are reads the index does not list, which nothing would read. Reads past
    // that record first when the file stands elsewhere. -1 at the end, or a failed read's status.
    int ReadEnd(BGZF* stream)
    {
        if (endRead) return -1;
        endRead = true;
        const std::uint64_t numReads = rows.NumReads();
        if (positionRow != numReads) {
            if (stream->errcode != 0) return -2;
            positionRow = kUnknownRow;
            errno = 0;
            const auto offset = static_cast<std::int64_t>(run.back().fileOffset);
            if (bgzf_seek(stream, offset, SEEK_SET) != 0)
                throw std::runtime_error{internal::IndexedReaderSeekFailed(fileName, offset)};
            const int status = bam_read1(stream, skipped.Raw().HtslibRecord());
            if (status < -1) return status;
            if (status == -1 && stream->errcode != 0) return -2;
            if (status == -1) {
                lastRow = numReads - 1;
                ThrowEndsEarly();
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
    : BamReader{file, threads}
    , d_{std::make_unique<Private>(file, std::move(rows), std::move(choose))}
{}

VkiStreamedBamReader::~VkiStreamedBamReader() = default;

int VkiStreamedBamReader::ReadRawData(htsFile* file, bam1_t* record)
{
    // The next whitelisted row, and whether the rows from the file's place to it lie in at most
    // two consecutive blocks: reading on to it then inflates no block a seek would not, and
    // keeps the reader threads' read-ahead.
    const std::uint64_t from = d_->positionRow;
    VkiRowStream::Row row;
    bool chosen = false;
    int blockChanges = 0;
    std::uint64_t block = 0;
    for (;; ++d_->streamRow) {
        if (!d_->NextRow(row, chosen)) return d_->ReadEnd(file->fp.bgzf);
        const std::uint64_t rowBlock = row.fileOffset >> 16;
        if (d_->streamRow > from && rowBlock != block) ++blockChanges;
        block = rowBlock;
        if (chosen) break;
    }
    const std::uint64_t target = d_->streamRow++;
    BGZF* stream = file->fp.bgzf;
    if (from != target) {
        // htslib's threaded reader does not come back from a seek after a failed block.
        if (stream->errcode != 0) return -2;
        d_->positionRow = Private::kUnknownRow;
        if (from < target && blockChanges <= 1) {
            for (std::uint64_t skippedRow = from; skippedRow < target; ++skippedRow) {
                const int status = bam_read1(stream, d_->skipped.Raw().HtslibRecord());
                if (status < -1) return status;
                if (status == -1 && stream->errcode != 0) return -2;
                if (status == -1) {
                    d_->lastRow = skippedRow;
                    d_->ThrowEndsEarly();
                }
            }
        } else {
            errno = 0;
            const auto offset = static_cast<std::int64_t>(row.fileOffset);
            if (bgzf_seek(stream, offset, SEEK_SET) != 0)
                throw std::runtime_error{internal::IndexedReaderSeekFailed(d_->fileName, offset)};
        }
    }
    const int status = bam_read1(stream, record);
    d_->lastRow = target;
    d_->lastHoleNumber = row.holeNumber;
    if (status == -1 && stream->errcode == 0) d_->ThrowEndsEarly();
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
        throw std::runtime_error{internal::IndexedReaderMismatch(d_->fileName, d_->rows.FileName(), d_->lastRow,
                                                                 d_->lastHoleNumber, record)};
    }
    return true;
}

}  // namespace Veskor::BAM
