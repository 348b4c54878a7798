#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "bam/record/AuxTagValue.h"
#include "core/data/Frames.h"

namespace Veskor::BAM::internal {

// Joins one kinetics tag ("ip" or "pw") over the pieces of a read. The joined tag keeps the pieces'
// 8-bit codes while every piece stored codes; once a piece stored 16-bit frame counts, codes are
// decoded, each by its own piece, and the tag holds frame counts.
class KineticsJoin
{
public:
    void Reserve(std::size_t count);

    // Gives the frame counts of one piece's codes; called only once frame counts are joined.
    using Decoder = std::function<Data::Frames()>;

    // Appends one piece's stored codes. Throws what `decode` throws when frame counts are
    // already being joined.
    void AppendCodes(std::span<const uint8_t> codes, Decoder decode);

    // Appends one piece's stored frame counts. Throws what the earlier pieces' decoders throw.
    void AppendFrames(std::span<const uint16_t> frames);

    // Whether no piece appended anything.
    bool Empty() const noexcept { return codes_.empty() && frames_.empty(); }

    // The joined tag: a uint8 array of codes or a uint16 array of frame counts. Leaves the join empty.
    AuxTagValue Take();

private:
    void SwitchToFrames();

    bool framesMode_ = false;
    std::size_t reserve_ = 0;
    std::vector<uint8_t> codes_;
    Data::Frames frames_;
    // The decoders of the pieces whose codes were appended, in order.
    std::vector<Decoder> decoders_;
};

}  // namespace Veskor::BAM::internal
