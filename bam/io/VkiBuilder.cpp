#include "bam/io/VkiBuilder.h"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "bam/header/ErrnoReason.h"
#include "bam/io/GziIndex.h"
#include "bam/io/IndexExceptions.h"
#include "bam/io/VkiFormat.h"
#include "bam/io/VkiRecordRow.h"
#include "core/utility/OutputFile.h"

namespace Veskor::BAM {
namespace {

// Rows from which the index is compressed on threads: about 10 MB of columns.
constexpr std::uint32_t kThreadedIndexRows = 1U << 18;

}  // namespace

namespace internal {

void ThrowChunkReadError(const std::string& fileName, std::uint64_t expected, std::uint64_t observed)
{
    std::ostringstream msg;
    msg << "[vkbam] VKI builder ERROR: could not read element count from temp file\n"
        << "  expected: " << expected << "\n  observed: " << observed << "\n  file: " << fileName << '\n';
    AppendErrnoReason(msg);
    throw std::runtime_error{msg.str()};
}

}  // namespace internal

VkiBuilderBase::VkiBuilderBase(std::string indexFileName, int compressionLevel, std::size_t numThreads)
    : indexFileName_{std::move(indexFileName)}
    , compressionLevel_{compressionLevel}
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
    internal::ForEachVkiColumn([&]<typename Column>(Column, auto index) {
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
        std::ostringstream msg;
        msg << "[vkbam] VKI index builder ERROR: could not open file for writing:\n  file: " << indexFileName_;
        AppendErrnoReason(msg);
        Discard();
        throw std::runtime_error{msg.str()};
    }
    WriteIndex(index->Descriptor());
    index->Commit();
}

void VkiBuilderBase::WriteIndex(int fd)
{
    if (isClosed_) return;
    try {
        FlushBuffers(false);
        OpenIndexFile(fd);
        WriteHeader();
        if (numReads_ > 0) {
            WriteSection(BASIC);
            if (hasMappedData_) WriteSection(MAPPED);
            if (hasBarcodeData_) WriteSection(BARCODE);
        }
        errno = 0;
        if (bgzf_close(index_.release()) != 0) {
            std::ostringstream msg;
            msg << "[vkbam] VKI index builder ERROR: could not close file:\n  file: " << indexFileName_;
            AppendErrnoReason(msg);
            throw std::runtime_error{msg.str()};
        }
        errno = 0;
        if (!tempFile_.Remove()) {
            throw VkiBuilderException{indexFileName_, "could not remove temp file"};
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

void VkiBuilderBase::OpenIndexFile(int fd)
{
    index_.reset();
    const std::string mode = "wb" + std::to_string(compressionLevel_);
    errno = 0;
    // The stream closes its own copy; the caller's descriptor stays open.
    const int copy = ::dup(fd);
    if (copy >= 0) {
        index_.reset(bgzf_dopen(copy, mode.c_str()));
        if (!index_) ::close(copy);
    }
    if (!index_) {
        std::ostringstream msg;
        msg << "[vkbam] VKI index builder ERROR: could not open file for writing:\n  file: " << indexFileName_ << '\n';
        AppendErrnoReason(msg);
        throw std::runtime_error{msg.str()};
    }
    const std::size_t threads = numThreads_ == 0 ? static_cast<std::size_t>(get_nprocs()) : numThreads_;
    // A small index compresses faster on this thread than threads start, and a threaded close
    // waits for its last block in steps of 10 ms. The bytes are the same either way.
    if (threads > 1 && numReads_ >= kThreadedIndexRows) bgzf_mt(index_.get(), static_cast<int>(threads), 256);
}

void VkiBuilderBase::WriteToIndex(const void* data, std::size_t length)
{
    errno = 0;
    if (bgzf_write(index_.get(), data, length) < 0) {
        std::ostringstream msg;
        msg << "[vkbam] VKI index builder ERROR: could not write to BGZF file:\n  file: " << indexFileName_;
        AppendErrnoReason(msg);
        throw std::runtime_error{msg.str()};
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
        if constexpr (std::is_same_v<Column, internal::FileOffsetColumn>) {
            WriteFileOffsets();
        } else {
            WriteColumn(std::get<index>(columns_));
        }
    });
}

void VkiBuilderBase::WriteFileOffsets() { WriteColumn(FileOffsets()); }

VkiBuilder2::VkiBuilder2(std::string bamFileName, std::string indexFileName, int compressionLevel,
                         std::size_t numThreads)
    : VkiBuilderBase{std::move(indexFileName), compressionLevel, numThreads}
    , bamFileName_{std::move(bamFileName)}
{}

void VkiBuilder2::WriteFileOffsets()
{
    if (blocks_.empty()) {
        errno = 0;
        throw IndexedBamWriterException{bamFileName_, "empty block index"};
    }
    VirtualOffsetMapper mapper{std::move(blocks_)};
    FileOffsets().ForEachChunk(TempFile(), [&](std::uint64_t* offsets, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) offsets[i] = mapper.Map(offsets[i]);
        WriteToIndex(offsets, count * sizeof(std::uint64_t));
    });
}

}  // namespace Veskor::BAM
