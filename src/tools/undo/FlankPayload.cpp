#include "src/tools/undo/FlankPayload.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "bam/header/BamErrors.h"
#include "bam/record/AuxFieldScan.h"
#include "core/utility/ErrorText.h"
#include "src/tools/payload/SplitTags.h"

namespace Veskor::Deconcat {

SegmentFlanks ReadFlankPayload(const BAM::BamRecord& segmentRead)
{
    const BAM::RawBamRecord& raw = segmentRead.Raw();
    const int32_t offset = raw.TagOffset(kFlankPayloadTag);
    const auto fail = [&](const std::string& problem) {
        throw std::runtime_error{
            Utility::ErrorText{BAM::BamErrors::BamRecord, "segment read's supplemental tag (ds) " + problem}.Read(
                raw.Name())};
    };
    if (offset < 0) fail("was requested but is missing");
    // Read where the record holds it, without a copy: the field runs from its name to `end`, and a
    // uint8 array's elements start behind its type letters and count.
    const std::span<const uint8_t> block = raw.AuxBlock();
    const auto at = static_cast<std::size_t>(offset);
    const std::size_t end = BAM::internal::NextFieldOffset(block, at - 2, BAM::BamErrors::BamRecord);
    if (block[at] != 'B' || block[at + 1] != 'C') fail("is not a uint8 array");
    return DecodeSegmentFlanks(block.subspan(at + 6, end - (at + 6)), raw.NameView());
}

}  // namespace Veskor::Deconcat
