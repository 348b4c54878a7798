/*
 * Turns the bam-roundtrip command line into RoundtripOptions and supplies the usage text that goes
 * with it. ParseRoundtripOptions walks the words through OptionWords, sets positional words aside
 * and range-checks -j and --pieces as they come. Only after the last word does it demand exactly
 * two file names, and it then resolves a thread count of 0 to the processor count.
 */
#include "eval/bam-roundtrip/RoundtripOptions.h"

#include <algorithm>
#include <thread>

#include "eval/options/OptionWords.h"

namespace Veskor::Roundtrip {

std::string RoundtripUsage()
{
    return "usage: bam-roundtrip [-j N] [--pieces K] IN.bam OUT.bam\n"
           "  -j, --num-threads N  reader and compression threads (0: all processors, at most 4096;\n"
           "                       default 1)\n"
           "  --pieces K           cut each record into K pieces (2 to 4096) of about equal length,\n"
           "                       shuffle them and write the record stitched back from them\n"
           "A value follows its option as -j 8, -j8, -j=8, --pieces 3 or --pieces=3.\n"
           "Exit code 0 means success (help included), 1 any error, 128 + N a run ended by signal N.\n";
}

RoundtripOptions ParseRoundtripOptions(const std::vector<std::string>& args)
{
    // More pieces than this only cut a record finer than a test needs.
    constexpr unsigned kMostPieces = 4096;
    RoundtripOptions options;
    std::vector<std::string> positional;
    // 'j' maps to num-threads, so -j8, -j=8 and --num-threads 8 all reach the same branch; any
    // other letter after a single dash is refused inside Next.
    EvalOptions::OptionWords words{args, {{'j', "num-threads"}}};
    while (words.Next()) {
        if (!words.IsOption()) {
            positional.push_back(words.Word());
        } else if (words.Name() == "num-threads") {
            options.numThreads = words.Integer<unsigned>(0, EvalOptions::kMostThreads);
        } else if (words.Name() == "pieces") {
            options.pieces = words.Integer<unsigned>(2, kMostPieces);
        } else {
            throw words.Unknown();
        }
    }
    // Checked after every word is read, so an unknown option is reported before a wrong number of
    // file names.
    if (positional.size() != 2) throw EvalOptions::UsageError{"expected IN.bam and OUT.bam"};
    options.input = positional[0];
    options.output = positional[1];
    // hardware_concurrency may report 0 when it cannot tell; max keeps at least one thread, so -j
    // 0 on such a system runs with 1.
    if (options.numThreads == 0) options.numThreads = std::max(1U, std::thread::hardware_concurrency());
    return options;
}

}  // namespace Veskor::Roundtrip
