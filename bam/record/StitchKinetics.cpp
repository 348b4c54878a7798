/*
 * Joins one kinetics tag over a read's pieces in one of two modes. In code mode, each piece's
 * 8-bit codes are kept together with a decoder for that piece. The first AppendFrames switches to
 * frame mode and replays every saved decoder in order, so the earlier pieces become frame counts.
 * After that, later codes are decoded as they arrive. Take hands over the active buffer and
 * returns the join to code mode.
 */
#include "bam/record/StitchKinetics.h"

#include <algorithm>

namespace Veskor::BAM::internal {

void KineticsJoin::Reserve(std::size_t count)
{
    // The count is kept so that the frame buffer can be reserved to the same size when the join
    // switches modes.
    reserve_ = count;
    codes_.reserve(count);
}

void KineticsJoin::AppendCodes(std::span<const uint8_t> codes, Decoder decode)
{
    if (framesMode_) {
        const Data::Frames frames = decode();
        frames_.insert(frames_.end(), frames.begin(), frames.end());
        return;
    }
    codes_.insert(codes_.end(), codes.begin(), codes.end());
    decoders_.push_back(std::move(decode));
}

void KineticsJoin::AppendFrames(std::span<const uint16_t> frames)
{
    if (!framesMode_) SwitchToFrames();
    frames_.insert(frames_.end(), frames.begin(), frames.end());
}

void KineticsJoin::SwitchToFrames()
{
    framesMode_ = true;
    // Reserves room for the larger of the requested span and the codes gathered so far.
    frames_.reserve(std::max(reserve_, codes_.size()));
    for (const Decoder& decode : decoders_) {
        const Data::Frames frames = decode();
        frames_.insert(frames_.end(), frames.begin(), frames.end());
    }
    codes_.clear();
    decoders_.clear();
}

AuxTagValue KineticsJoin::Take()
{
    AuxTagValue joined = framesMode_ ? AuxTagValue{std::move(frames_)} : AuxTagValue{std::move(codes_)};
    framesMode_ = false;
    codes_.clear();
    frames_.clear();
    decoders_.clear();
    return joined;
}

}  // namespace Veskor::BAM::internal
