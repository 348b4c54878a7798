#pragma once

#include <cstdint>
#include <functional>

#include "core/runfiles/RunFileChecks.h"

namespace Veskor::CLI_v2 {
class Results;
}

namespace Veskor::Deconcat {

struct UndoSettings;

// Runs undo on `settings`, a run started at `start` (MonotonicNanoseconds). `beforeOutput`, when
// given, runs once every input is checked and the readers of the stitching are open, before the
// output is created: where a test changes the inputs under a run. Every failure leaves it as an
// exception.
void RunUndo(const UndoSettings& settings, int64_t start, const std::function<void()>& beforeOutput = {});

// The undo tool after command-line parsing.
struct UndoWorkflow
{
    // Runs undo on a parsed command line; returns 0. Every failure leaves it as an exception,
    // which the program entry reports.
    static int RunnerSubroutine(const CLI_v2::Results& results);

    // Every file a run on this command line would read or write (UndoRunFiles).
    static Utility::RunFiles RunFiles(const CLI_v2::Results& results);
};

}  // namespace Veskor::Deconcat
