#pragma once

#include "src/tools/run/OrderedRun.h"
#include "src/tools/undo/UndoSettings.h"
#include "src/tools/undo/UndoWriter.h"

namespace Veskor::Deconcat {

using UndoRun = OrderedRun<UndoResult>;

// How undo runs its tasks: serially, or on the thread count of the settings with one writer
// thread. "UndoWorkerThread" names that writer (the queue's consumer, not a worker) in its end
// lines; a serial run logs its count of segment reads taken before a ZMW when it is a multiple of
// a hundred (" reads" after it), and its own "Output Reads" line, one blank wider than the
// writer's.
RunShape UndoRunShape(const UndoSettings& settings);

}  // namespace Veskor::Deconcat
