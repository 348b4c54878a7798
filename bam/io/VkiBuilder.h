#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bam/io/ColumnBuffer.h"
#include "bam/io/TemporaryFile.h"
#include "bam/io/VkiColumns.h"
#include "bam/io/VkiRow.h"

namespace Veskor::BAM {

class BamRecord;
class BgzfWriter;

// Builds a .vki index row by row while its BAM file is written. Rows wait in fixed-size
// column buffers that spill to a scratch file "<index>.build.tmp-<pid>-<n>"; Close or
// WriteIndex writes the index from there, as BGZF compressed on `numThreads` threads.
class VkiBuilderBase
{
public:
    // Creates the scratch file. Throws VkiBuilderException when it cannot be created. Errors
    // name `indexFileName`.
    VkiBuilderBase(std::string indexFileName, std::size_t numThreads);
    // Without Close or WriteIndex: removes the scratch file and writes no index.
    ~VkiBuilderBase();

    VkiBuilderBase(const VkiBuilderBase&) = delete;
    VkiBuilderBase& operator=(const VkiBuilderBase&) = delete;

    // Appends the row of a record that starts at `offset` of the uncompressed BAM stream.
    // Throws what the record getters throw, or VkiBuilderException when spilling fails.
    void AddRecord(const BamRecord& record, std::uint64_t offset);
    // Appends one prepared row. Throws VkiBuilderException when spilling fails.
    void AddRow(const VkiRow& row);
    // Appends a row whose file offset comes later: the offsets of such rows are given by
    // AddFileOffset in the same order, any number of rows behind. Throws as AddRow.
    void AddRowAwaitingOffset(const VkiRow& row);
    // The file offset of the earliest row still awaiting one. Throws as AddRow.
    void AddFileOffset(std::uint64_t fileOffset);

    // Writes the complete index to the index file (under a temporary name, renamed into place
    // when complete) and removes the scratch file. On failure throws std::runtime_error, and
    // neither the scratch file nor a partial index remains.
    void Close();
    // Writes the complete index into `fd`, a new empty file open for writing that stays the
    // caller's, and removes the scratch file. Every row must have its file offset by then. On
    // failure throws std::runtime_error naming the index file; the scratch file is removed then
    // too.
    void WriteIndex(int fd);

    // Gives up without writing an index: removes the temporary file and marks the builder
    // closed. For writers whose BAM file could not be completed.
    void Discard() noexcept;

    std::uint32_t NumReads() const { return numReads_; }
    bool IsClosed() const { return isClosed_; }

private:
    void AppendColumns(const VkiRow& row, bool withFileOffset);
    void FlushBuffers(bool onlyFull);
    void WriteHeader();
    // Appends bytes to the index stream; throws std::runtime_error on failure.
    void WriteToIndex(const void* data, std::size_t length);
    void WriteSection(VkiSection section);
    template <typename T>
    void WriteColumn(internal::ColumnBuffer<T>& column);

    std::string indexFileName_;
    internal::TemporaryFile tempFile_;
    std::unique_ptr<BgzfWriter> index_;
    std::size_t numThreads_;

    // One buffer per column of the .vki table, in its order.
    internal::ColumnBuffersOf<internal::VkiColumns, internal::ColumnBuffer>::Type columns_;

    std::uint32_t numReads_ = 0;
    std::uint64_t numFileOffsets_ = 0;
    bool isClosed_ = false;
    bool hasBarcodeData_ = false;
    bool hasMappedData_ = false;
};

}  // namespace Veskor::BAM
