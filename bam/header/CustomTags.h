#pragma once

#include <map>
#include <string>

namespace Veskor::BAM {

// Tags of a header line that its record does not know, by tag in byte-wise order; written back
// after the known tags.
using CustomTags = std::map<std::string, std::string>;

}  // namespace Veskor::BAM
