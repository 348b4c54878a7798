/*
 * Turns the simulator's command-line words into a SimulatorOptions and supplies its help text.
 * ParseSimulatorOptions hands the words to ParseWords, which sets each field through a table of
 * setters or flag pointers and records the word given for every valued option. Checks that tie
 * several options together run only after the last word, so options may come in any order. Any
 * std::logic_error raised on the way, including the std::invalid_argument refusals here, leaves as
 * EvalOptions::UsageError with the same text. Integer values go through ToInt and shares through
 * ToFraction, and both name the option when they refuse a value.
 */
#include "eval/simulate-reads/SimulatorOptions.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>

#include "core/utility/StringUtils.h"
#include "eval/options/OptionWords.h"
#include "eval/simulate-reads/ReadLayout.h"

namespace Veskor::Simulator {
namespace {

using EvalOptions::UsageError;

// Every integer option counts or measures something: none takes a negative value.
int32_t ToInt(const std::string& name, const std::string& text, int32_t least = 0)
{
    // The least value defaults to 0; --adapters passes 1 and --adapter-min-len passes 4 to raise
    // it.
    return Utility::IntegerOptionNumber<int32_t>("--" + name, text, least);
}

double ToFraction(const std::string& name, const std::string& text)
{
    const double value = Utility::FloatOptionNumber("--" + name, text);
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused as well.
    if (!(value >= 0.0 && value <= 1.0))
        throw UsageError("option --" + Utility::EscapedText(name) + " needs a number in [0, 1], got '" +
                         Utility::EscapedText(text) + "'");
    return value;
}

// The words given for the options, by name; a refusal of two options' values quotes them.
using GivenWords = std::map<std::string, std::string>;

// "--name WORD", or "--name VALUE (default)" for an option not given.
std::string Shown(const GivenWords& given, const std::string& name, const std::string& value)
{
    // Only the given word is escaped; the default is a number formatted by the caller. Example:
    // with --junk-max-len given as 5 this yields "--junk-max-len 5", and without it, with value
    // 50, "--junk-max-len 50 (default)".
    const auto word = given.find(name);
    return "--" + name + " " + (word == given.end() ? value + " (default)" : Utility::EscapedText(word->second));
}

// The shortest and longest of a length.
void CheckRange(const GivenWords& given, const std::string& lowOption, int32_t low, const std::string& highOption,
                int32_t high)
{
    // Equal bounds pass. Example: --insert-min-len 2000 alone leaves the maximum at 1500 and gives
    // "option --insert-max-len 1500 (default) is below option --insert-min-len 2000".
    if (high < low)
        throw UsageError("option " + Shown(given, highOption, std::to_string(high)) + " is below option " +
                         Shown(given, lowOption, std::to_string(low)));
}

// Declared ahead so that ParseSimulatorOptions, defined outside this unnamed namespace, can call
// it; its body follows in a second unnamed namespace block.
SimulatorOptions ParseWords(const std::vector<std::string>& args);

}  // namespace

std::string SimulatorUsage()
{
    // kMaxReadLength from ReadLayout.h is spliced between two raw strings, so the limit stated in
    // the help text follows that constant.
    return R"(simulate-reads: writes simulated concatenated CCS reads with their truth table.

Usage: simulate-reads [options] OUTPUT_PREFIX

Writes OUTPUT_PREFIX.adapters.fasta, OUTPUT_PREFIX.reads.fasta, OUTPUT_PREFIX.truth.tsv and
OUTPUT_PREFIX.bam (unaligned CCS records), plus OUTPUT_PREFIX.reads.fastq with --fastq.
A read is laid out as  junk A0 I1 A1 ... I(c-1) A(c-1) junk  (A = adapter, I = insert).

General:
  --seed N                   random seed (default 1); the same seed gives the same files
  -h, --help                 this text

Adapters:
  --adapters N               number of adapters c (default 16)
  --adapter-min-len N        shortest adapter (default 16)
  --adapter-max-len N        longest adapter (default 20)
  --adapters-file FASTA      use these adapters (one-line FASTA records) instead of drawing them

Layout:
  --reads N                  number of reads (default 100)
  --insert-min-len N         shortest insert (default 500)
  --insert-max-len N         longest insert (default 1500)
  --junk-min-len N           shortest junk at each read end (default 0)
  --junk-max-len N           longest junk at each read end (default 50)
  --reverse-fraction F       share of reads reverse-complemented whole (default 0.5)
  --drop-first-fraction F    share of reads missing their first adapter (default 0)
  --drop-last-fraction F     share of reads missing their last adapter (default 0)
  --drop-internal-fraction F share of reads missing one internal adapter (default 0)
  --rc-adapter-fraction F    share of reads with one adapter reverse-complemented in place (default 0)
  --random-fraction F        share of reads of random bases without any adapter (default 0)

Errors (per base of the clean read; each F in [0, 1], the insertion rate below 1):
  --substitution-rate F      (default 0)
  --insertion-rate F         chance of an insertion before a base, again after each (default 0)
  --deletion-rate F          (default 0)
A read holds at most )" +
           std::to_string(kMaxReadLength) +
           R"( bases: options whose longest reads would pass that, or reach it on
average through insertions, are refused.

BAM content:
  --movie NAME               movie name; repeat for several movies (reads are split into
                             consecutive blocks, one read group each; default tarno-simulated-movie-Z)
  --first-hole N             hole number of the first read (default 0); one more per read
  --by-strand                two records per read: movie/hole/ccs/fwd with the read and
                             movie/hole/ccs/rev with its reverse complement, in strand read groups
  --strands-in-one-read-group  with --by-strand: both strands in one read group without a strand
  --low-rq-fraction F        share of reads whose rq lies below 0.99 (default 0)
  --per-base-tags            add dq, iq, mq, sq (quality text) and dt, st (base text)
  --kinetics                 add ip, pw, fi, fp, ri, rp
  --kinetics-codec NAME      CodecV1 (8-bit codes, default) or Frames (16-bit frame counts)
  --base-modifications       add MM and ML (5mC calls)
  --pulse-tags               add pc, pt, pv, pq, pg, pa, ps, pm, pi, pd, px, pe, sf
  --no-qualities             store records without base qualities
  --fastq                    also write OUTPUT_PREFIX.reads.fastq

Truth table columns (tab-separated, positions 0-based, right-open, in read orientation):
  read begin end type adapter left right label non_passing strand event rq
  type is "read" (begin 0, end = length), "adapter" (adapter = its index) or "insert"
  (left/right = adapter indices in read order, label PASSED or FAILED); non_passing is 1 when
  the read belongs in the non-passing output; strand is fwd or rev; event is none, random,
  drop-first, drop-last, drop-internal or rc-adapter.

A value follows its option as --name value or --name=value; N is 0 or more (--adapters: 1 or
more, --adapter-min-len: 4 or more).
Exit code 0 means success (help included), 1 any error, 128 + N a run ended by signal N.
)";
}

SimulatorOptions ParseSimulatorOptions(const std::vector<std::string>& args)
{
    // std::invalid_argument derives from std::logic_error, so the refusals thrown directly in
    // ParseWords are also turned into UsageError here, keeping their text.
    try {
        return ParseWords(args);
    } catch (const std::logic_error& e) {
        // The number reader's errors, which name the option and the word.
        throw UsageError{e.what()};
    }
}

namespace {

SimulatorOptions ParseWords(const std::vector<std::string>& args)
{
    // Starts from the SimulatorOptions defaults; only options named on the command line change a
    // field.
    SimulatorOptions o;
    using Setter = std::function<void(const std::string&)>;
    // Setters capture o by reference and run in the order the words arrive, so a repeated option
    // keeps its last value. The exception is --movie, which appends one name per use.
    const std::map<std::string, Setter> valued = {
        {"seed", [&](const std::string& v) { o.seed = Utility::IntegerOptionNumber<uint64_t>("--seed", v); }},
        {"adapters", [&](const std::string& v) { o.numAdapters = ToInt("adapters", v, 1); }},
        {"adapter-min-len", [&](const std::string& v) { o.adapterMinLength = ToInt("adapter-min-len", v, 4); }},
        {"adapter-max-len", [&](const std::string& v) { o.adapterMaxLength = ToInt("adapter-max-len", v); }},
        {"adapters-file", [&](const std::string& v) { o.adaptersFile = v; }},
        {"reads", [&](const std::string& v) { o.numReads = ToInt("reads", v); }},
        {"insert-min-len", [&](const std::string& v) { o.insertMinLength = ToInt("insert-min-len", v); }},
        {"insert-max-len", [&](const std::string& v) { o.insertMaxLength = ToInt("insert-max-len", v); }},
        {"junk-min-len", [&](const std::string& v) { o.junkMinLength = ToInt("junk-min-len", v); }},
        {"junk-max-len", [&](const std::string& v) { o.junkMaxLength = ToInt("junk-max-len", v); }},
        {"reverse-fraction", [&](const std::string& v) { o.reverseFraction = ToFraction("reverse-fraction", v); }},
        {"drop-first-fraction",
         [&](const std::string& v) { o.dropFirstFraction = ToFraction("drop-first-fraction", v); }},
        {"drop-last-fraction", [&](const std::string& v) { o.dropLastFraction = ToFraction("drop-last-fraction", v); }},
        {"drop-internal-fraction",
         [&](const std::string& v) { o.dropInternalFraction = ToFraction("drop-internal-fraction", v); }},
        {"rc-adapter-fraction",
         [&](const std::string& v) { o.rcAdapterFraction = ToFraction("rc-adapter-fraction", v); }},
        {"random-fraction", [&](const std::string& v) { o.randomFraction = ToFraction("random-fraction", v); }},
        {"substitution-rate", [&](const std::string& v) { o.substitutionRate = ToFraction("substitution-rate", v); }},
        {"insertion-rate",
         [&](const std::string& v) {
             // At 1 every base would be preceded by insertions without end.
             o.insertionRate = ToFraction("insertion-rate", v);
             // Exact equality: any value below 1, such as 0.999, is accepted. This plain
             // std::invalid_argument becomes a UsageError in ParseSimulatorOptions.
             if (o.insertionRate == 1.0)
                 throw std::invalid_argument("option --insertion-rate needs a number in [0, 1), got '" +
                                             Utility::EscapedText(v) + "'");
         }},
        {"deletion-rate", [&](const std::string& v) { o.deletionRate = ToFraction("deletion-rate", v); }},
        {"movie", [&](const std::string& v) { o.movies.push_back(v); }},
        {"first-hole", [&](const std::string& v) { o.firstHole = ToInt("first-hole", v); }},
        {"low-rq-fraction", [&](const std::string& v) { o.lowRqFraction = ToFraction("low-rq-fraction", v); }},
        {"kinetics-codec", [&](const std::string& v) { o.kineticsCodec = v; }},
    };
    // Pointers into o; a flag only ever sets its field to true, so repeating one changes nothing
    // and none can be switched off.
    const std::map<std::string, bool*> flags = {
        {"by-strand", &o.byStrand},   {"per-base-tags", &o.perBaseTags},
        {"kinetics", &o.kinetics},    {"base-modifications", &o.baseModifications},
        {"pulse-tags", &o.pulseTags}, {"no-qualities", &o.noQualities},
        {"fastq", &o.fastq},          {"strands-in-one-read-group", &o.strandsInOneReadGroup},
    };

    EvalOptions::OptionWords words{args};
    // The word given for each valued option, kept so that later cross-option refusals quote what
    // was typed; flags are not recorded.
    GivenWords given;
    while (words.Next()) {
        // A word that is not an option is the output prefix. An empty word leaves the prefix
        // empty, so it counts as not given and a later word may still take its place.
        if (!words.IsOption()) {
            if (!o.outputPrefix.empty())
                throw std::invalid_argument("more than one output prefix given: '" +
                                            Utility::EscapedText(o.outputPrefix) + "' and '" +
                                            Utility::EscapedText(words.Word()) + "'");
            o.outputPrefix = words.Word();
            continue;
        }
        // Flags are looked up before valued options; the two tables share no name.
        if (const auto flag = flags.find(words.Name()); flag != flags.end()) {
            words.NoValue();
            *flag->second = true;
            continue;
        }
        const auto setter = valued.find(words.Name());
        // A name in neither table is refused through the OptionWords object's own error.
        if (setter == valued.end()) throw words.Unknown();
        const std::string value = words.Value();
        // Stored under the bare name, which is the key that Shown and the fraction check look up
        // later.
        given[words.Name()] = value;
        setter->second(value);
    }

    // Checked after the loop so the prefix may stand anywhere among the options.
    if (o.outputPrefix.empty()) throw std::invalid_argument("missing OUTPUT_PREFIX");
    // Bounds are compared only after every word is read, so min and max may be given in either
    // order; the adapter lengths are checked even when --adapters-file is given.
    CheckRange(given, "adapter-min-len", o.adapterMinLength, "adapter-max-len", o.adapterMaxLength);
    CheckRange(given, "insert-min-len", o.insertMinLength, "insert-max-len", o.insertMaxLength);
    CheckRange(given, "junk-min-len", o.junkMinLength, "junk-max-len", o.junkMaxLength);
    // The five event shares must fit within all reads together; --reverse-fraction is not counted.
    // Example: --drop-first-fraction 0.6 with --random-fraction 0.5 sums to 1.1 and is refused.
    if (o.dropFirstFraction + o.dropLastFraction + o.dropInternalFraction + o.rcAdapterFraction + o.randomFraction >
        1.0) {
        // Only given fractions are listed: all five default to 0, so an excess over 1 always
        // involves given ones, and Shown's empty default is never reached.
        std::string shares;
        for (const char* name : {"drop-first-fraction", "drop-last-fraction", "drop-internal-fraction",
                                 "rc-adapter-fraction", "random-fraction"}) {
            if (given.contains(name)) shares += (shares.empty() ? "" : ", ") + Shown(given, name, "");
        }
        throw std::invalid_argument("the drop, rc-adapter and random fractions add up to more than 1: " + shares);
    }
    // Stored verbatim by its setter and validated here, whether or not --kinetics is given; the
    // match is case-sensitive.
    if (o.kineticsCodec != "CodecV1" && o.kineticsCodec != "Frames")
        throw std::invalid_argument("--kinetics-codec must be CodecV1 or Frames, got '" +
                                    Utility::EscapedText(o.kineticsCodec) + "'");
    // Checked after the loop, so the two flags may come in either order.
    if (o.strandsInOneReadGroup && !o.byStrand)
        throw std::invalid_argument("--strands-in-one-read-group needs --by-strand");
    // Summed in 64 bits so the last hole number cannot overflow. Example: --first-hole 2147483600
    // with --reads 100 gives 2147483699, past 2147483647, and is refused; with --reads 0 the sum
    // is below first-hole and always passes.
    if (int64_t{o.firstHole} + o.numReads - 1 > std::numeric_limits<int32_t>::max())
        throw std::invalid_argument("--first-hole " + std::to_string(o.firstHole) + " with --reads " +
                                    std::to_string(o.numReads) + " makes hole numbers past " +
                                    std::to_string(std::numeric_limits<int32_t>::max()));
    // The default name is added only when no --movie was given, and it is then checked along with
    // the rest.
    if (o.movies.empty()) o.movies.push_back("tarno-simulated-movie-Z");
    // The record names in the usage text join the movie to the hole with '/'. Each char is cast to
    // unsigned char because std::iscntrl takes values representable as unsigned char. Duplicate
    // names are not refused.
    for (const auto& movie : o.movies)
        if (movie.empty() || movie.find('/') != std::string::npos ||
            std::any_of(movie.begin(), movie.end(),
                        [](char c) { return c == ' ' || std::iscntrl(static_cast<unsigned char>(c)); }))
            throw std::invalid_argument(
                "a movie name must be non-empty without '/', blanks or control characters, got '" +
                Utility::EscapedText(movie) + "'");
    return o;
}

}  // namespace

}  // namespace Veskor::Simulator
