// bam-roundtrip [-j N] IN.bam OUT.bam
// Reads IN with BamReader and writes every record to OUT with IndexedBamWriter (header deep
// copied), so OUT and OUT.vki come out exactly as split writes its files.

#include <htslib/hts.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bam/io/BamReader.h"
#include "bam/io/IndexedBamWriter.h"

namespace {

constexpr const char* kUsage =
    "usage: bam-roundtrip [-j N] IN.bam OUT.bam\n"
    "  -j, --num-threads N  reader and compression threads (0: all processors; default 1)\n";

struct Options
{
    unsigned numThreads = 1;
    std::string input;
    std::string output;
};

class UsageError : public std::runtime_error
{
    using std::runtime_error::runtime_error;
};

unsigned ParseCount(std::string_view option, const std::string& text)
{
    std::size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || text.empty() || text[0] == '-' || value > 4096) {
        throw UsageError{"invalid value for " + std::string{option} + ": '" + text + "'"};
    }
    return static_cast<unsigned>(value);
}

Options ParseOptions(const std::vector<std::string>& args)
{
    Options options;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError{"missing value for " + arg};
            return args[++i];
        };
        if (arg == "-j" || arg == "--num-threads") {
            options.numThreads = ParseCount(arg, value());
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError{"unknown option '" + arg + "'"};
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) throw UsageError{"expected IN.bam and OUT.bam"};
    options.input = positional[0];
    options.output = positional[1];
    if (options.numThreads == 0) options.numThreads = std::max(1U, std::thread::hardware_concurrency());
    return options;
}

void Run(const Options& options)
{
    // As the tools do: every reader opened from here on gets a pool of this size.
    ::setenv("VK_BAMREADER_THREADS", std::to_string(options.numThreads).c_str(), 1);
    Veskor::BAM::BamReader reader{options.input};
    Veskor::BAM::IndexedBamWriter writer{options.output, reader.Header().DeepCopy(),
                                         options.numThreads};
    for (const Veskor::BAM::BamRecord& record : reader) writer.Write(record);
    writer.Close();
}

}  // namespace

int main(int argc, char* argv[])
{
    hts_set_log_level(HTS_LOG_OFF);
    try {
        Run(ParseOptions({argv + 1, argv + argc}));
        return EXIT_SUCCESS;
    } catch (const UsageError& e) {
        std::cerr << "bam-roundtrip ERROR: " << e.what() << '\n' << kUsage;
    } catch (const std::exception& e) {
        std::cerr << "bam-roundtrip ERROR: " << e.what() << '\n';
    }
    return EXIT_FAILURE;
}
