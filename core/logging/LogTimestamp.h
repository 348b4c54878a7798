#pragma once

#include <chrono>
#include <ostream>

namespace Veskor::Logging {

// Writes `when` in UTC as "%Y%m%d %T." followed by three-digit milliseconds.
void WriteLogTimestamp(std::ostream& out, std::chrono::system_clock::time_point when);

}  // namespace Veskor::Logging
