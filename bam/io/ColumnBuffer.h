#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bam/io/IndexExceptions.h"
#include "bam/io/TemporaryFile.h"

namespace Veskor::BAM::internal {

// Throws the std::runtime_error for a chunk that could not be read back whole.
[[noreturn]] void ThrowChunkReadError(const std::string& fileName, std::uint64_t expected, std::uint64_t observed);

// A run of one column's values spilled to the builder's temporary file.
struct ColumnChunk
{
    std::uint64_t start = 0;
    std::uint64_t count = 0;
};

// One index column: a fixed 64 KiB buffer that spills to a temporary file when full, so
// building an index needs bounded memory however many rows it gets.
template <typename T>
class ColumnBuffer
{
public:
    static constexpr std::size_t kCapacity = 65536 / sizeof(T);

    ColumnBuffer() { values_.reserve(kCapacity); }

    void Append(T value) { values_.push_back(value); }
    bool IsFull() const { return values_.size() == kCapacity; }

    // Writes the buffered values to `file` as one chunk and empties the buffer.
    // Throws VkiBuilderException when the write fails.
    void Spill(TemporaryFile& file)
    {
        if (values_.empty()) return;
        const ColumnChunk chunk{file.Size(), values_.size()};
        if (!file.Append(values_.data(), values_.size() * sizeof(T))) {
            throw VkiBuilderException{file.Output(), "could not write to temp file"};
        }
        chunks_.push_back(chunk);
        values_.clear();
    }

    // Reads the spilled chunks back in order, handing each to `sink` as a mutable span
    // (values, count); the buffer is reused as scratch. Throws std::runtime_error when the
    // temporary file cannot be read.
    template <typename Sink>
    void ForEachChunk(const TemporaryFile& file, Sink&& sink)
    {
        for (const ColumnChunk& chunk : chunks_) {
            values_.resize(chunk.count);
            const std::size_t got = file.ReadAt(chunk.start, values_.data(), chunk.count * sizeof(T));
            if (got != chunk.count * sizeof(T)) {
                ThrowChunkReadError(file.Output(), chunk.count, got / sizeof(T));
            }
            sink(values_.data(), values_.size());
        }
        values_.clear();
    }

    const std::vector<ColumnChunk>& Chunks() const { return chunks_; }

private:
    std::vector<T> values_;
    std::vector<ColumnChunk> chunks_;
};

}  // namespace Veskor::BAM::internal
