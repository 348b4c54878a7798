#pragma once

#include <cstdint>
#include <string>

namespace Veskor::Utility {

// A duration in nanoseconds as "1h 30m "-style text (each unit keeps its trailing blank);
// the coarse units of a long duration, the fine units of a short one; empty when <= 0.
std::string FormatDuration(int64_t nanoseconds);

// A base count as "999 Bases", "1.5 KBases", ... "1.0 TBases" (one decimal from 1000 up).
std::string FormatBaseCount(int64_t bases);

}  // namespace Veskor::Utility
