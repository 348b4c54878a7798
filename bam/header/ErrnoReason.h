#pragma once

#include <ostream>

namespace Veskor::BAM {

// Appends "\n  reason: " and the system's text for the current errno to a message being
// built; appends nothing when errno is 0. Leaves errno as it was.
void AppendErrnoReason(std::ostream& message);

}  // namespace Veskor::BAM
