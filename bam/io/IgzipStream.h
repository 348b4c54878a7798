#pragma once

#include <cstdint>
#include <memory>

#include <isa-l/igzip_lib.h>

namespace Veskor::BAM {

// One igzip stream, placed where igzip's level-1 encoding of a block depends on the block alone.
//
// ISA-L's level-1 assembly body (its SSE4.2, AVX2 and AVX-512 forms alike) takes the hash of a
// block's third position, on its first step, from bits 16-47 of the stream's own address instead
// of from the data. That position lands in the hash slot the address picks, and a later match
// with the block's first bytes is found or missed by where the stream lives: a block compressed
// on another thread's stream could come out in another encoding. Each stream is therefore mapped
// in a 64 KiB window whose address picks kFirstStepSlot, the same for every stream.
class IgzipStream
{
public:
    // The hash slot every placed stream's address picks, in igzip's level-1 table.
    static constexpr std::uint32_t kFirstStepSlot = 0;
    static constexpr std::uint32_t kSlotMask = IGZIP_LVL1_HASH_SIZE - 1;

    // Maps the stream in a window that picks kFirstStepSlot, searching down from where the
    // system maps first. Where no such window can be had, the stream is allocated as any other:
    // still sound, but its encodings may differ from other streams'. Throws std::bad_alloc.
    IgzipStream();
    ~IgzipStream();
    IgzipStream(const IgzipStream&) = delete;
    IgzipStream& operator=(const IgzipStream&) = delete;

    isal_zstream& Get() noexcept { return *stream_; }
    // Whether the stream sits in a window that picks kFirstStepSlot.
    bool Placed() const noexcept { return mapped_ != 0; }

    // The slot igzip's first step picks for a stream at `address`.
    static std::uint32_t FirstStepSlot(const void* address) noexcept;

private:
    isal_zstream* stream_ = nullptr;
    std::size_t mapped_ = 0;  // bytes mapped at stream_; 0 when allocated
    std::unique_ptr<isal_zstream> allocated_;
};

}  // namespace Veskor::BAM
