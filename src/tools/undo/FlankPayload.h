#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <nlohmann/json.hpp>

#include "bam/record/BamRecord.h"

namespace Veskor::Deconcat {

// Whether no MessagePack container in `bytes` lies deeper than `limit` levels. Read without
// recursion, so that a payload nested a million levels deep is turned down before a recursive
// decoder would run out of stack; malformed bytes are left for the decoder to report.
bool MessagePackNestingWithin(std::span<const uint8_t> bytes, std::size_t limit);

// The decoded "ds" payload of a segment read: an object or null. Throws std::runtime_error naming
// the read when the tag is absent or not a uint8 array ("...supplemental tag (ds) was requested but
// is missing"), when the bytes are not one MessagePack value ("could not decode ...", with the
// decoder's reason) or nest too deep, and when the value is neither an object nor null.
nlohmann::json DecodeFlankPayload(const BAM::BamRecord& segmentRead);

}  // namespace Veskor::Deconcat
