#include "bam/io/VkiBuilder.h"

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "bam/header/BamErrors.h"
#include "bam/io/BgzfWriter.h"
#include "bam/io/IndexExceptions.h"
#include "bam/io/VkiFormat.h"
#include "bam/io/VkiRecordRow.h"
#include "core/runfiles/OutputFile.h"
#include "core/utility/ErrorText.h"

namespace Veskor::BAM {
namespace {

// Rows from which the index is compressed on all its threads: about 10 MB of columns. A smaller
// one is done before more threads would have started.
constexpr std::uint32_t kThreadedIndexRows = 1U << 18;

// A failure of the index stream as the builder reports it, with the stream's system reason.
[[noreturn]] void ThrowIndexError(const char* what, const std::string& indexFileName, int errorNumber)
{
    errno = errorNumber;
    throw std::runtime_error{
        Utility::ErrorText{BamErrors::VkiIndexBuilder, std::string{what} + ":"}.File(indexFileName).ErrnoReason()};
}

}  // namespace

namespace internal {

void ThrowChunkReadError(const std::string& fileName, std::uint64_t expected, std::uint64_t observed)
{
    throw std::runtime_error{Utility::ErrorText{BamErrors::VkiBuilder, "could not read element count from temp file"}
                                 .Line("expected", std::to_string(expected))
                                 .Line("observed", std::to_string(observed))
                                 .File(fileName)
                                 .BlankLine()
                                 .ErrnoReason()};
}

}  // namespace internal

VkiBuilderBase::VkiBuilderBase(std::string indexFileName, std::size_t numThreads)
    : indexFileName_{std::move(indexFileName)}
    , numThreads_{numThreads}
{
    errno = 0;
    if (!tempFile_.Create(indexFileName_, ".build")) {
        throw VkiBuilderException{indexFileName_, "could not open temp file"};
    }
}

VkiBuilderBase::~VkiBuilderBase() { Discard(); }

void VkiBuilderBase::AddRecord(const BamRecord& record, std::uint64_t offset) { AddRow(VkiRowOf(record, offset)); }

void VkiBuilderBase::AddRow(const VkiRow& row)
{
    AppendColumns(row, true);
    ++numFileOffsets_;
}

void VkiBuilderBase::AddRowAwaitingOffset(const VkiRow& row) { AppendColumns(row, false); }

void VkiBuilderBase::AddFileOffset(std::uint64_t fileOffset)
{
    // The other columns spill as their rows come; this one as its offsets do.
    internal::ColumnBuffer<std::uint64_t>& offsets =
        std::get<internal::VkiColumnIndex<internal::FileOffsetColumn>()>(columns_);
    offsets.Append(fileOffset);
    if (offsets.IsFull()) offsets.Spill(tempFile_);
    ++numFileOffsets_;
}

void VkiBuilderBase::AppendColumns(const VkiRow& row, bool withFileOffset)
{
    internal::ForEachVkiColumn([&]<typename Column>(Column, auto index) {
        if constexpr (std::is_same_v<Column, internal::FileOffsetColumn>) {
            if (!withFileOffset) return;
        }
        typename Column::Type value = Column::Of(row);
        // A row without a barcode stores -1 whatever its barcode members hold.
        if (Column::section == BARCODE && !row.hasBarcode) value = -1;
        std::get<index>(columns_).Append(value);
    });
    if (row.tId >= 0) hasMappedData_ = true;
    if (row.hasBarcode) hasBarcodeData_ = true;

    FlushBuffers(true);
    ++numReads_;
}

void VkiBuilderBase::FlushBuffers(bool onlyFull)
{
    std::apply([&](auto&... column) { ((!onlyFull || column.IsFull() ? column.Spill(tempFile_) : void()), ...); },
               columns_);
}

void VkiBuilderBase::Close()
{
    if (isClosed_) return;
    std::optional<Utility::PendingOutput> index = Utility::PendingOutput::TryCreate(indexFileName_);
    if (!index) {
        const std::string text = Utility::ErrorText{BamErrors::VkiIndexBuilder, "could not open file for writing:"}
                                     .File(indexFileName_)
                                     .ErrnoReason();
        Discard();
        throw std::runtime_error{text};
    }
    WriteIndex(index->Descriptor());
    index->Commit();
}

void VkiBuilderBase::WriteIndex(int fd)
{
    if (isClosed_) return;
    try {
        if (numFileOffsets_ != numReads_) {
            errno = 0;
            throw VkiBuilderException{indexFileName_, "file offsets do not match the rows"};
        }
        FlushBuffers(false);
        // A small index compresses on one thread; the bytes are the same either way.
        const std::size_t threads = numReads_ >= kThreadedIndexRows ? numThreads_ : 1;
        index_ = std::make_unique<BgzfWriter>(fd, indexFileName_, threads);
        WriteHeader();
        if (numReads_ > 0) {
            WriteSection(BASIC);
            if (hasMappedData_) WriteSection(MAPPED);
            if (hasBarcodeData_) WriteSection(BARCODE);
        }
        try {
            index_->Close();
        } catch (const BgzfWriterException& e) {
            ThrowIndexError("could not close file", indexFileName_, e.ErrorNumber());
        }
        index_.reset();
        // Some file systems report a failed write only when the file is closed: it is a failed
        // write of the scratch file, not of its removal.
        if (!tempFile_.Close())
            ThrowIndexError("could not write the scratch file the index is built from", indexFileName_, errno);
        errno = 0;
        if (!tempFile_.Remove()) {
            throw VkiBuilderException{tempFile_.Name(), "could not remove temp file"};
        }
        isClosed_ = true;
    } catch (...) {
        // Leave no scratch; the caller discards the index file and learns of the failure.
        Discard();
        throw;
    }
}

void VkiBuilderBase::Discard() noexcept
{
    isClosed_ = true;
    index_.reset();
    tempFile_.Remove();
}

void VkiBuilderBase::WriteToIndex(const void* data, std::size_t length)
{
    try {
        index_->Write({static_cast<const char*>(data), length});
    } catch (const BgzfWriterException& e) {
        ThrowIndexError("could not write to BGZF file", indexFileName_, e.ErrorNumber());
    }
}

void VkiBuilderBase::WriteHeader()
{
    VkiHeader header;
    header.version = kVkiVersion;
    header.sections = static_cast<std::uint16_t>((hasMappedData_ ? MAPPED : 0) | (hasBarcodeData_ ? BARCODE : 0));
    header.numReads = numReads_;
    const auto bytes = EncodeVkiHeader(header);
    WriteToIndex(bytes.data(), bytes.size());
}

template <typename T>
void VkiBuilderBase::WriteColumn(internal::ColumnBuffer<T>& column)
{
    column.ForEachChunk(tempFile_,
                        [this](const T* values, std::size_t count) { WriteToIndex(values, count * sizeof(T)); });
}

void VkiBuilderBase::WriteSection(VkiSection section)
{
    internal::ForEachVkiColumn([&]<typename Column>(Column, auto index) {
        if (Column::section != section) return;
        WriteColumn(std::get<index>(columns_));
    });
}

}  // namespace Veskor::BAM
