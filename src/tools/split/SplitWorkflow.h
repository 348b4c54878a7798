#pragma once

#include "core/runfiles/RunFileChecks.h"

namespace Veskor::CLI_v2 {
class Results;
}

namespace Veskor::Deconcat {

// The split tool after command-line parsing.
struct SplitWorkflow
{
    // Runs split on a parsed command line; returns 0. Every failure leaves it as an exception,
    // which the program entry reports.
    static int RunnerSubroutine(const CLI_v2::Results& results);

    // Every file a run on this command line would read or write (SplitRunFiles).
    static Utility::RunFiles RunFiles(const CLI_v2::Results& results);
};

}  // namespace Veskor::Deconcat
