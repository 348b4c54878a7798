#include "eval/segment-reads/SegmentReadsOptions.h"

#include <map>
#include <optional>
#include <stdexcept>

#include "core/utility/StringUtils.h"
#include "eval/options/LongOptions.h"

namespace Veskor::Deconcat::Eval {

std::string SegmentReadsUsage()
{
    // The defaults are the finder's own, as split's options have them.
    const FinderSettings defaults;
    const auto text = [](bool value) -> std::string { return value ? "true" : "false"; };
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
BOOL is true or false; a bool option given alone means true.
)";
}

SegmentReadsOptions ParseSegmentReadsOptions(const std::vector<std::string>& args)
{
    using namespace EvalOptions;
    SegmentReadsOptions o;
    FinderSettings& s = o.settings;
    const std::map<std::string, bool*> bools = {
        {"poly-a-detection", &s.polyADetection},
        {"keep-single-alignment", &s.keepSingleAlignment},
        {"disable-post-filter", &s.disablePostFilter},
    };
    const std::map<std::string, int32_t*> ints = {
        {"max-poly-a-distance", &s.maxPolyADistance},
        {"min-poly-a-len", &s.minPolyALength},
        {"max-edit-distance", &s.maxEditDistance},
    };
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg == "-h" || arg == "--help") {
            o.help = true;
            continue;
        }
        if (arg == "-j") arg = "--num-threads";
        if (arg.rfind("--", 0) != 0) {
            positional.push_back(arg);
            continue;
        }
        const LongOption option = SplitLongOption(arg);
        const std::string& name = option.name;
        if (const auto b = bools.find(name); b != bools.end()) {
            std::optional<std::string> value = option.value;
            if (!value && i + 1 < args.size() && (args[i + 1] == "true" || args[i + 1] == "false")) value = args[++i];
            if (value && *value != "true" && *value != "false")
                throw std::invalid_argument("option --" + Utility::EscapedText(name) + " takes true or false, got '" +
                                            Utility::EscapedText(*value) + "'");
            *b->second = !value || *value == "true";
            continue;
        }
        const std::string value = ValueOf(option, args, i);
        if (const auto n = ints.find(name); n != ints.end()) {
            *n->second = IntegerValue<int32_t>(name, value);
        } else if (name == "algorithm") {
            if (value != "kmer" && value != "align" && value != "chunk")
                throw std::invalid_argument("option --algorithm takes kmer, align or chunk, got '" +
                                            Utility::EscapedText(value) + "'");
            o.algorithm = value;
        } else if (name == "num-threads") {
            o.threads = IntegerValue<int32_t>(name, value);
            if (o.threads < 1) throw std::invalid_argument("option --num-threads needs at least 1");
        } else {
            throw std::invalid_argument("unknown option --" + Utility::EscapedText(name));
        }
    }
    if (o.help) return o;
    if (positional.size() != 2)
        throw std::invalid_argument("expected ADAPTERS.fasta and READS.fasta|READS.fastq, got " +
                                    Utility::Counted(positional.size(), "file name"));
    o.adaptersFile = positional[0];
    o.readsFile = positional[1];
    return o;
}

}  // namespace Veskor::Deconcat::Eval
