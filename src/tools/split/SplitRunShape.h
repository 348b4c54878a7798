#pragma once

#include "src/tools/run/OrderedRun.h"
#include "src/tools/split/SplitChunkTask.h"
#include "src/tools/split/SplitSettings.h"

namespace Veskor::Deconcat {

using SplitRun = OrderedRun<DeconcatResult>;

// How split runs its chunk tasks: serially, or on the thread count of the settings with one
// writer thread. "SplitWorkerThread" names that writer (the queue's consumer, not a worker) in
// its end lines; a serial run logs its record count every hundred records and no count line of
// its own.
RunShape SplitRunShape(const SplitSettings& settings);

}  // namespace Veskor::Deconcat
