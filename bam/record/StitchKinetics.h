#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "bam/record/AuxTagValue.h"
#include "core/data/FrameCodec.h"
#include "core/data/Frames.h"

namespace Veskor::BAM::internal {

// Joins one kinetics tag ("ip" or "pw") over the pieces of a read. The joined tag keeps the pieces'
// 8-bit codes while every piece stored codes; once a piece stored 16-bit frame counts, codes are
// decoded, each with its own piece's codec, and the tag holds frame counts.
class KineticsJoin
{
public:
    void Reserve(std::size_t count);

    // Appends one piece's stored codes; `codec` decodes them should frame counts follow. Throws the
    // codec's error for an invalid code when frame counts are already being joined.
    void AppendCodes(std::span<const uint8_t> codes, const Data::FrameEncoder& codec);

    // Appends one piece's stored frame counts. Throws the codecs' errors for invalid earlier codes.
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
    Data::Frames scratch_;
    // How many codes each piece appended, with the codec that decodes them.
    std::vector<std::pair<std::size_t, Data::FrameEncoder>> codeRuns_;
};

}  // namespace Veskor::BAM::internal
