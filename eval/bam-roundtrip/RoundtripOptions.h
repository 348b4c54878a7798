#pragma once

#include <string>
#include <vector>

#include "eval/options/OptionWords.h"

namespace Veskor::Roundtrip {

struct RoundtripOptions
{
    unsigned numThreads = 1;
    unsigned pieces = 0;  // 0: records are written as read
    std::string input;
    std::string output;
};

// Parses the command line (without the program's name). Throws EvalOptions::UsageError with a
// readable message for a wrong call.
RoundtripOptions ParseRoundtripOptions(const std::vector<std::string>& args);

// The --help text.
std::string RoundtripUsage();

}  // namespace Veskor::Roundtrip
