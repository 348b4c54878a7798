/*
 * Checks that each tag holding one value per base has exactly as many values as the record has
 * bases. It walks the record's tag index and reads a text's length or an array's element count
 * from the aux block. It returns a bitmask with one bit set per such tag found, and throws a
 * record error naming the read for a wrong count or a type that is neither text nor array.
 */
#include "bam/record/PerBaseLengths.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include "bam/header/BamErrors.h"
#include "bam/record/ClipTagBlock.h"
#include "bam/record/PerBaseTag.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM {
namespace {

[[noreturn]] void ThrowBadLength(const RawBamRecord& record, const std::string& problem)
{
    throw std::runtime_error{Utility::ErrorText{BamErrors::BamRecord, problem}.Read(record.Name())};
}

}  // namespace

uint32_t CheckPerBaseLengths(const RawBamRecord& record)
{
    const int64_t bases = record.SequenceLength();
    const auto block = record.AuxBlock();
    uint32_t held = 0;
    for (const TagIndexEntry& entry : record.TagIndex()) {
        const PerBaseTag* tag = FindPerBaseTag(entry.code);
        if (tag == nullptr || !HoldsOneValuePerBase(*tag)) continue;
        // A repeated tag sets the same bit again, so the mask tells which tags occur, not how
        // often.
        held |= 1U << PerBaseTagIndex(*tag);
        const auto at = static_cast<std::size_t>(entry.offset);
        std::size_t count = 0;
        if (block[at] == 'Z' || block[at] == 'H') {
            // The tag index guarantees a text its terminating NUL.
            const std::string_view rest{reinterpret_cast<const char*>(block.data() + at + 1), block.size() - at - 1};
            // The count is the number of characters between the type letter and the NUL.
            count = rest.find('\0');
        } else if (const auto array = internal::ArrayOf(block.subspan(at))) {
            count = array->count;
        } else {
            ThrowBadLength(record,
                           "per-base tag '" + Utility::EscapedText(tag->name) + "' is neither a text nor an array:");
        }
        // For example, a 9-character text on a 10-base read throws here.
        if (static_cast<int64_t>(count) != bases)
            ThrowBadLength(record, "per-base tag '" + Utility::EscapedText(tag->name) + "' holds " +
                                       Utility::Counted(count, "value") + " against " +
                                       Utility::Counted(bases, "base") + ":");
    }
    return held;
}

}  // namespace Veskor::BAM
