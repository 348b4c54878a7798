/*
 * Defines the segment-reads command line: the usage text, with the finder's defaults spliced in,
 * and the parser that fills SegmentReadsOptions. For each option word the parser tries help, then
 * a table of the three switches, then a table of the three counts (held to 0 or more), then
 * algorithm and num-threads, and refuses anything else. The two file names are required only when
 * help was not asked for.
 */
#include "eval/segment-reads/SegmentReadsOptions.h"

#include <map>
#include <stdexcept>

#include "core/utility/StringUtils.h"
#include "eval/options/OptionWords.h"

namespace Veskor::Deconcat::Eval {

std::string SegmentReadsUsage()
{
    // The defaults are the finder's own, as split's options have them.
    const FinderSettings defaults;
    // A bool default written as one of the two BOOL words the parser accepts.
    const auto text = [](bool value) -> std::string { return value ? "true" : "false"; };
    // Every default is spliced between raw-string pieces, so the text shows the values a
    // default-constructed FinderSettings holds and cannot drift from them.
    return R"(segment-reads: finds adapters in reads and prints the pieces they are cut into.

Usage: segment-reads [options] ADAPTERS.fasta READS.fasta|READS.fastq

Standard output: a header line "read<TAB>begin<TAB>end<TAB>label<TAB>left<TAB>right", then one
line per piece in read order (right-open interval, label, left and right adapter index).
Standard error: reads, bases, seconds and Mbases/s of finding and cutting alone.

Options:
  --algorithm kmer|align|chunk   adapter finder (default )" +
           std::string{kDefaultFinderName} + R"()
  --poly-a-detection[=BOOL]      poly-A check (default )" +
           text(defaults.polyADetection) + R"()
  --max-poly-a-distance N        (default )" +
           std::to_string(defaults.maxPolyADistance) + R"()
  --min-poly-a-len N             (default )" +
           std::to_string(defaults.minPolyALength) + R"()
  --max-edit-distance N          (default )" +
           std::to_string(defaults.maxEditDistance) + R"()
  --keep-single-alignment[=BOOL] (default )" +
           text(defaults.keepSingleAlignment) + R"()
  --disable-post-filter[=BOOL]   the chaining post filter runs when true (default )" +
           text(defaults.disablePostFilter) + R"()
  -j, --num-threads N            worker threads (default 1)
  -h, --help                     this text
BOOL is true or false; a bool option given alone means true. A value follows its option as
--name value, --name=value, -j 8, -j8 or -j=8; N is 0 or more (-j: 1 to 4096).
Exit code 0 means success (help included), 1 any error, 128 + N a run ended by signal N.
)";
}

SegmentReadsOptions ParseSegmentReadsOptions(const std::vector<std::string>& args)
{
    using EvalOptions::UsageError;
    SegmentReadsOptions o;
    FinderSettings& s = o.settings;
    // The pointers point into o.settings, so a matched name writes its value straight into the
    // options that are returned.
    const std::map<std::string, bool*> bools = {
        {"poly-a-detection", &s.polyADetection},
        {"keep-single-alignment", &s.keepSingleAlignment},
        {"disable-post-filter", &s.disablePostFilter},
    };
    // Counts and lengths, as split's options of the same names.
    const std::map<std::string, int32_t*> ints = {
        {"max-poly-a-distance", &s.maxPolyADistance},
        {"min-poly-a-len", &s.minPolyALength},
        {"max-edit-distance", &s.maxEditDistance},
    };
    std::vector<std::string> positional;
    // h and j are the only one-letter names; a single dash with any other letter is refused inside
    // Next.
    EvalOptions::OptionWords words{args, {{'h', "help"}, {'j', "num-threads"}}};
    while (words.Next()) {
        if (!words.IsOption()) {
            positional.push_back(words.Word());
            continue;
        }
        const std::string& name = words.Name();
        if (name == "help") {
            // --help=x is refused rather than ignored.
            words.NoValue();
            o.help = true;
        } else if (const auto b = bools.find(name); b != bools.end()) {
            *b->second = words.Switch();
        } else if (const auto n = ints.find(name); n != ints.end()) {
            *n->second = words.Integer<int32_t>(0);
        } else if (name == "algorithm") {
            // Value takes the glued text or else the next word, so --algorithm kmer and
            // --algorithm=kmer both arrive here as "kmer".
            const std::string value = words.Value();
            if (value != "kmer" && value != "align" && value != "chunk")
                throw UsageError("option --algorithm takes kmer, align or chunk, got '" + Utility::EscapedText(value) +
                                 "'");
            o.algorithm = value;
        } else if (name == "num-threads") {
            // Held to 1 up to kMostThreads: 0 is refused here, where bam-roundtrip's -j takes 0 to
            // mean every processor.
            o.threads = words.Integer<int32_t>(1, EvalOptions::kMostThreads);
        } else {
            throw words.Unknown();
        }
    }
    // With help no file names are needed, so segment-reads -h alone succeeds.
    if (o.help) return o;
    if (positional.size() != 2)
        throw UsageError("expected ADAPTERS.fasta and READS.fasta|READS.fastq, got " +
                         Utility::Counted(positional.size(), "file name"));
    o.adaptersFile = positional[0];
    o.readsFile = positional[1];
    return o;
}

}  // namespace Veskor::Deconcat::Eval
