// bam-roundtrip [-j N] [--pieces K] IN.bam OUT.bam
// Reads IN with BamReader and writes every record to OUT with IndexedBamWriter (header deep
// copied), so OUT and OUT.vki come out exactly as split writes its files. With --pieces each
// record is cut into K pieces, shuffled and stitched back before it is written.

#include <htslib/hts.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bam/header/IndexFileName.h"
#include "bam/io/BamReader.h"
#include "bam/io/IndexedBamWriter.h"
#include "bam/record/ClippedCopy.h"
#include "bam/record/VirtualZmwBamRecord.h"
#include "core/runfiles/InterruptWatcher.h"
#include "core/runfiles/RunFileChecks.h"
#include "core/runfiles/TemporaryFiles.h"
#include "core/utility/NumberText.h"
#include "core/utility/StringUtils.h"
#include "src/tools/run/RunRefusals.h"

namespace {

constexpr const char* kUsage =
    "usage: bam-roundtrip [-j N] [--pieces K] IN.bam OUT.bam\n"
    "  -j, --num-threads N  reader and compression threads (0: all processors; default 1)\n"
    "  --pieces K           cut each record into K >= 2 pieces of about equal length, shuffle them\n"
    "                       and write the record stitched back from them\n";

struct Options
{
    unsigned numThreads = 1;
    unsigned pieces = 0;  // 0: records are written as read
    std::string input;
    std::string output;
};

class UsageError : public std::runtime_error
{
    using std::runtime_error::runtime_error;
};

unsigned ParseCount(std::string_view option, const std::string& text)
{
    unsigned value = 0;
    try {
        value = Veskor::Utility::IntegerOptionNumber<unsigned>(option, text);
    } catch (const std::logic_error& e) {
        throw UsageError{e.what()};
    }
    if (value > 4096) {
        throw UsageError{"invalid value for " + std::string{option} + ": '" + Veskor::Utility::EscapedText(text) + "'"};
    }
    return value;
}

Options ParseOptions(const std::vector<std::string>& args)
{
    Options options;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError{"missing value for " + Veskor::Utility::EscapedText(arg)};
            return args[++i];
        };
        if (arg == "-j" || arg == "--num-threads") {
            options.numThreads = ParseCount(arg, value());
        } else if (arg == "--pieces") {
            options.pieces = ParseCount(arg, value());
            if (options.pieces < 2) throw UsageError{"--pieces needs at least 2 pieces"};
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError{"unknown option '" + Veskor::Utility::EscapedText(arg) + "'"};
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

// The record cut into `pieces` pieces of its query range with the clip, shuffled and stitched
// back; the stitched record keeps the record's name and read group.
Veskor::BAM::BamRecord CutAndStitch(const Veskor::BAM::BamRecord& record, unsigned pieces, std::mt19937& random)
{
    const bool fromZero = !Veskor::BAM::QueryRangeInTags(record.Type());
    const int64_t start = fromZero ? 0 : record.QueryStart();
    const int64_t span = (fromZero ? record.Raw().SequenceLength() : record.QueryEnd()) - start;
    std::vector<Veskor::BAM::BamRecord> parts;
    for (unsigned i = 0; i < pieces; ++i) {
        parts.push_back(Veskor::BAM::ClippedCopy(record, static_cast<int32_t>(start + span * i / pieces),
                                                 static_cast<int32_t>(start + span * (i + 1) / pieces)));
    }
    std::shuffle(parts.begin(), parts.end(), random);
    Veskor::BAM::VirtualZmwBamRecord stitched{std::move(parts), record.Header()};
    if (record.Raw().HasTag("RG")) stitched.SetReadGroupId(record.Raw().TagValue("RG").ToString());
    stitched.Raw().SetName(record.Raw().Name());
    return Veskor::BAM::BamRecord{std::move(stitched)};
}

void Copy(Veskor::BAM::BamReader& reader, const Options& options)
{
    Veskor::BAM::IndexedBamWriter writer{
        options.output, reader.Header().DeepCopy(), {.compression = options.numThreads, .index = options.numThreads}};
    std::mt19937 random{1};  // the same input gives the same pieces
    for (const Veskor::BAM::BamRecord& record : reader) {
        if (options.pieces == 0) {
            writer.Write(record);
        } else {
            writer.Write(CutAndStitch(record, options.pieces, random));
        }
    }
    writer.Close();
}

void Run(const Options& options)
{
    // Refused as tarno refuses its own, before anything is opened: OUT being IN (by any name)
    // never destroys IN, and nothing but a regular file is ever replaced.
    Veskor::Utility::RunFiles files;
    files.outputName = options.output;
    files.inputs = {options.input};
    files.outputs = {options.output, Veskor::BAM::IndexFileName(options.output)};
    files.indexedBams = {options.output};
    Veskor::Deconcat::RefuseRunFiles(files);
    Veskor::BAM::BamReader reader{options.input, Veskor::BAM::ReaderThreads{static_cast<int>(options.numThreads)}};
    // A failed copy leaves no output: the writer moves its files into place only at Close.
    Copy(reader, options);
}

}  // namespace

int main(int argc, char* argv[])
{
    // First, before any thread starts: every thread inherits the blocked interrupts.
    Veskor::Utility::RemoveTemporaryFilesOnInterrupt("bam-roundtrip");
    hts_set_log_level(HTS_LOG_OFF);
    const std::vector<std::string> args{argv + 1, argv + argc};
    if (std::find(args.begin(), args.end(), "--help") != args.end() ||
        std::find(args.begin(), args.end(), "-h") != args.end()) {
        std::cout << kUsage;
        return EXIT_SUCCESS;
    }
    try {
        Run(ParseOptions(args));
        return EXIT_SUCCESS;
    } catch (const UsageError& e) {
        std::cerr << "bam-roundtrip ERROR: " << e.what() << '\n' << kUsage;
    } catch (const std::exception& e) {
        std::cerr << "bam-roundtrip ERROR: " << Veskor::Utility::WithFilesLeftBehind(e.what()) << '\n';
    }
    return EXIT_FAILURE;
}
