#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Veskor::BAM::internal {

// Cuts the base-modification tags of a read to its native bases [clipFront, clipFront +
// clipLength): every modification list of `mm` keeps its header and the skip counts of the
// modified bases inside the range, `ml` keeps their probabilities. `bases` are the read's native
// bases, at least up to the end of the range. Results replace mmOut and mlOut. Throws
// std::runtime_error for MM text outside the MM grammar and for ML holding fewer values than MM
// lists.
void ClipBaseModifications(std::string_view bases, std::string_view mm, std::span<const uint8_t> ml,
                           std::size_t clipFront, std::size_t clipLength, std::string& mmOut,
                           std::vector<uint8_t>& mlOut);

}  // namespace Veskor::BAM::internal
