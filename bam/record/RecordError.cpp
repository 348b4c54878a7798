/*
 * Builds the record-level error messages and throws them as std::runtime_error. Each helper ends
 * in one of the two ThrowRecordError overloads, which wrap the problem in ErrorText under the
 * BamRecord heading; the second one adds the read's name. CheckQueryRangeMatchesBases and
 * ThrowWrongTagType first compose their problem text from the record's length, tag offset and
 * stored type letters.
 */
#include "bam/record/RecordError.h"

#include <stdexcept>

#include "bam/header/BamErrors.h"
#include "bam/record/RawBamRecord.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM::internal {

void ThrowRecordError(const std::string& problem)
{
    throw std::runtime_error{Utility::ErrorText{BamErrors::BamRecord, problem}};
}

void ThrowRecordError(const std::string& problem, std::string_view readName)
{
    throw std::runtime_error{Utility::ErrorText{BamErrors::BamRecord, problem}.Read(readName)};
}

}  // namespace Veskor::BAM::internal

namespace Veskor::BAM::internal {

void CheckQueryRangeMatchesBases(const RawBamRecord& record, int32_t start, int32_t end)
{
    const int64_t length = record.SequenceLength();
    // The width is taken in int64_t so that end - start cannot overflow int32_t. For example,
    // start 100 and end 250 against 150 bases returns without throwing.
    if (static_cast<int64_t>(end) - start == length) return;
    ThrowRecordError("query range " + std::to_string(start) + "_" + std::to_string(end) +
                         " does not match the read's " + Utility::Counted(length, "base") + ":",
                     record.Name());
}

void ThrowWrongTagType(const RawBamRecord& record, std::string_view tag, std::string_view expected)
{
    const std::string subject = "tag " + std::string{tag};
    const int32_t offset = record.TagOffset(tag);
    // ThrowRecordError never returns, so the lines below only run with a non-negative offset that
    // points at the tag's type letter.
    if (offset < 0) ThrowRecordError(subject + " is missing (expected " + std::string{expected} + "):", record.Name());
    const auto block = record.AuxBlock();
    const auto at = static_cast<std::size_t>(offset);
    std::string type(1, static_cast<char>(block[at]));
    // A "B" array keeps its element subtype in the next byte, so the reported type reads like
    // "B:S". The bound check stops at the block's end.
    if (type == "B" && at + 1 < block.size()) type += ":" + std::string(1, static_cast<char>(block[at + 1]));
    ThrowRecordError(
        subject + " is not " + std::string{expected} + " (stored as '" + Utility::EscapedText(type) + "'):",
        record.Name());
}

}  // namespace Veskor::BAM::internal
