#include "bam/record/StitchKinetics.h"

namespace Veskor::BAM::internal {

void KineticsJoin::Reserve(std::size_t count)
{
    reserve_ = count;
    codes_.reserve(count);
}

void KineticsJoin::AppendCodes(std::span<const uint8_t> codes, const Data::FrameEncoder& codec)
{
    if (framesMode_) {
        codec.Decode(codes, scratch_);
        frames_.insert(frames_.end(), scratch_.begin(), scratch_.end());
        return;
    }
    codes_.insert(codes_.end(), codes.begin(), codes.end());
    codeRuns_.emplace_back(codes.size(), codec);
}

void KineticsJoin::AppendFrames(std::span<const uint16_t> frames)
{
    if (!framesMode_) SwitchToFrames();
    frames_.insert(frames_.end(), frames.begin(), frames.end());
}

void KineticsJoin::SwitchToFrames()
{
    framesMode_ = true;
    frames_.reserve(std::max(reserve_, codes_.size()));
    std::size_t offset = 0;
    for (const auto& [count, codec] : codeRuns_) {
        codec.Decode(std::span<const uint8_t>{codes_}.subspan(offset, count), scratch_);
        frames_.insert(frames_.end(), scratch_.begin(), scratch_.end());
        offset += count;
    }
    codes_.clear();
    codeRuns_.clear();
}

AuxTagValue KineticsJoin::Take()
{
    AuxTagValue joined = framesMode_ ? AuxTagValue{std::move(frames_)} : AuxTagValue{std::move(codes_)};
    framesMode_ = false;
    codes_.clear();
    frames_.clear();
    codeRuns_.clear();
    return joined;
}

}  // namespace Veskor::BAM::internal
