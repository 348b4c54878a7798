#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bam/header/HtslibHandles.h"
#include "bam/io/ColumnBuffer.h"
#include "bam/io/GziIndex.h"
#include "bam/io/TemporaryFile.h"
#include "bam/io/VkiColumns.h"
#include "bam/io/VkiRow.h"

namespace Veskor::BAM {

class BamRecord;

// Builds a .vki index row by row while its BAM file is written. Rows wait in fixed-size
// column buffers that spill to a scratch file "<index>.build.tmp-<pid>-<n>"; Close or
// WriteIndex writes the index from there.
class VkiBuilderBase
{
public:
    // Creates the scratch file. Throws VkiBuilderException when it cannot be created. Errors
    // name `indexFileName`.
    VkiBuilderBase(std::string indexFileName, int compressionLevel, std::size_t numThreads);
    // Without Close or WriteIndex: removes the scratch file and writes no index.
    virtual ~VkiBuilderBase();

    VkiBuilderBase(const VkiBuilderBase&) = delete;
    VkiBuilderBase& operator=(const VkiBuilderBase&) = delete;

    // Appends the row of a record that starts at `offset` of the uncompressed BAM stream.
    // Throws what the record getters throw, or VkiBuilderException when spilling fails.
    void AddRecord(const BamRecord& record, std::uint64_t offset);
    // Appends one prepared row. Throws VkiBuilderException when spilling fails.
    void AddRow(const VkiRow& row);

    // Writes the complete index to the index file (under a temporary name, renamed into place
    // when complete) and removes the scratch file. On failure throws std::runtime_error, and
    // neither the scratch file nor a partial index remains.
    void Close();
    // Writes the complete index into `fd`, a new empty file open for writing that stays the
    // caller's, and removes the scratch file. On failure throws std::runtime_error naming the
    // index file; the scratch file is removed then too.
    void WriteIndex(int fd);

    // Gives up without writing an index: removes the temporary file and marks the builder
    // closed. For writers whose BAM file could not be completed.
    void Discard() noexcept;

    std::uint32_t NumReads() const { return numReads_; }
    bool IsClosed() const { return isClosed_; }

protected:
    // Writes the fileOffset column; the base writes the buffered offsets unchanged.
    virtual void WriteFileOffsets();
    // Appends bytes to the index stream; throws std::runtime_error on failure.
    void WriteToIndex(const void* data, std::size_t length);

    internal::ColumnBuffer<std::uint64_t>& FileOffsets()
    {
        return std::get<internal::VkiColumnIndex<internal::FileOffsetColumn>()>(columns_);
    }
    const internal::TemporaryFile& TempFile() const { return tempFile_; }

private:
    void FlushBuffers(bool onlyFull);
    void OpenIndexFile(int fd);
    void WriteHeader();
    void WriteSection(VkiSection section);
    template <typename T>
    void WriteColumn(internal::ColumnBuffer<T>& column);

    std::string indexFileName_;
    internal::TemporaryFile tempFile_;
    internal::BgzfPtr index_;
    int compressionLevel_;
    std::size_t numThreads_;

    // One buffer per column of the .vki table, in its order.
    internal::ColumnBuffersOf<internal::VkiColumns, internal::ColumnBuffer>::Type columns_;

    std::uint32_t numReads_ = 0;
    bool isClosed_ = false;
    bool hasBarcodeData_ = false;
    bool hasMappedData_ = false;
};

// The builder of the indexed BAM writer: turns the uncompressed offsets into BGZF virtual
// offsets with the block index htslib built while the BAM file was written.
class VkiBuilder2 : public VkiBuilderBase
{
public:
    // Throws as VkiBuilderBase does. Errors about the block index name `bamFileName`.
    VkiBuilder2(std::string bamFileName, std::string indexFileName, int compressionLevel, std::size_t numThreads);

    // The block index of the complete BAM file, needed before the index is written.
    void UseBlockIndex(std::vector<GziEntry> blocks) { blocks_ = std::move(blocks); }

protected:
    // Throws IndexedBamWriterException when the block index is empty.
    void WriteFileOffsets() override;

private:
    std::string bamFileName_;
    std::vector<GziEntry> blocks_;
};

}  // namespace Veskor::BAM
