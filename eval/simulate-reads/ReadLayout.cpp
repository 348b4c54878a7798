/*
 * Draws simulated data: random bases, adapters that share no sequence with one another or with one
 * another's reverse complements, and reads with truth tables that give where each adapter and
 * insert lies. SimulateRead first lays out a clean read (junk, adapters joined by inserts, junk).
 * It then passes that read base by base through insertion, deletion and substitution errors and
 * maps every listed piece through a position table. It may finally turn the read to the other
 * strand with OtherStrand. Every draw comes from the one Random passed in, and DrawAdapters and
 * RefuseTooLongReads turn impossible option combinations into usage errors.
 */
#include "eval/simulate-reads/ReadLayout.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <stdexcept>

#include "eval/options/OptionWords.h"

namespace Veskor::Simulator {
namespace {

// Indexed by the two low bits of an engine value in Base.
constexpr char kBases[] = "ACGT";

// Events are drawn from one uniform value so that the fractions are shares of all reads.
std::string DrawEvent(const SimulatorOptions& o, Random& random)
{
    // u is a 30-bit draw scaled into [0, 1), and the fractions are stacked: with random 0.1 and
    // drop-first 0.05, u below 0.1 gives random, u in [0.1, 0.15) gives drop-first, and whatever
    // lies above the sum of all five gives none.
    const double u = static_cast<double>(random.Between(0, (1 << 30) - 1)) / static_cast<double>(1 << 30);
    double edge = o.randomFraction;
    if (u < edge) return "random";
    if (u < (edge += o.dropFirstFraction)) return "drop-first";
    if (u < (edge += o.dropLastFraction)) return "drop-last";
    if (u < (edge += o.dropInternalFraction)) return "drop-internal";
    if (u < (edge += o.rcAdapterFraction)) return "rc-adapter";
    return "none";
}

// An adapter or left of -1 means none.
TruthPiece Piece(const std::string& type, int32_t adapter = -1, int32_t left = -1)
{
    TruthPiece piece;
    piece.type = type;
    piece.adapter = adapter;
    piece.left = left;
    return piece;
}

// A piece of the clean layout; its begin and end are clean positions until they are mapped through
// the errors.
struct CleanPiece
{
    TruthPiece piece;
    bool listed = true;  // junk is part of the read but not of the truth table
};

}  // namespace

int64_t Random::Between(int64_t low, int64_t high)
{
    // An empty or inverted range returns low without drawing, so Between(5, 3) is 5.
    if (high <= low) return low;
    const uint64_t span = static_cast<uint64_t>(high - low) + 1;
    // The raw engine value reduced modulo the span: Between(0, 3) takes the engine value mod 4.
    return low + static_cast<int64_t>(engine_() % span);
}

bool Random::Chance(double probability)
{
    // A probability of zero or less returns before drawing, so it uses up no engine value.
    if (probability <= 0.0) return false;
    // The engine value shifted right by 11 and scaled by 2^-53 is compared with the probability.
    return static_cast<double>(engine_() >> 11) * 0x1.0p-53 < probability;
}

char Random::Base() { return kBases[engine_() & 3]; }

char Random::OtherBase(char base)
{
    // Redraws until the base differs; a base outside ACGT is replaced after one draw.
    char other = base;
    while (other == base) other = Base();
    return other;
}

std::string Random::Bases(size_t count)
{
    std::string bases(count, 'A');
    for (auto& b : bases) b = Base();
    return bases;
}

// Lower-case input comes out upper-case; any other character, N included, becomes N.
std::string ReverseComplementAcgt(const std::string& bases)
{
    std::string out(bases.rbegin(), bases.rend());
    for (auto& b : out) {
        switch (b) {
            case 'A':
            case 'a': b = 'T'; break;
            case 'C':
            case 'c': b = 'G'; break;
            case 'G':
            case 'g': b = 'C'; break;
            case 'T':
            case 't': b = 'A'; break;
            default: b = 'N';
        }
    }
    return out;
}

namespace {

// How many adapters of `length` bases can be drawn: pairs of a sequence and its reverse complement,
// the sequences that are their own reverse complement (even lengths only) left out.
double DistinctAdapters(int32_t length)
{
    // For example, length 2 has 16 sequences, 4 of them (AT, TA, CG, GC) their own reverse
    // complement, which leaves 6 pairs; an odd length has none of its own, since its middle base
    // cannot pair with itself.
    const double all = std::pow(4.0, length);
    const double ownComplements = length % 2 == 0 ? std::pow(4.0, length / 2) : 0.0;
    return (all - ownComplements) / 2;
}

std::string WholeNumber(double count)
{
    std::ostringstream text;
    // Fixed notation with no decimals, so a large count is printed as whole digits rather than in
    // exponent form.
    text.precision(0);
    text << std::fixed << count;
    return text.str();
}

}  // namespace

std::vector<SimulatedAdapter> DrawAdapters(const SimulatorOptions& o, Random& random)
{
    double possible = 0;
    // Stops once numAdapters is reached; when the error below is thrown it was never reached, so
    // every length was summed into the count the message gives.
    for (int32_t length = o.adapterMinLength; length <= o.adapterMaxLength && possible < o.numAdapters; ++length)
        possible += DistinctAdapters(length);
    if (possible < o.numAdapters)
        throw EvalOptions::UsageError("option --adapters asks for " + std::to_string(o.numAdapters) +
                                      " adapters, but only " + WholeNumber(possible) + " distinct ones of " +
                                      std::to_string(o.adapterMinLength) + " to " + std::to_string(o.adapterMaxLength) +
                                      " bases exist");
    std::vector<SimulatedAdapter> adapters;
    std::set<std::string> taken;  // every sequence and every reverse complement so far
    int64_t attempts = 0;
    while (static_cast<int32_t>(adapters.size()) < o.numAdapters) {
        // A cap of 1000 draws per adapter plus 1000, for when enough distinct adapters exist but
        // are rare among the draws.
        if (++attempts > 1000 * int64_t{o.numAdapters} + 1000)
            throw std::invalid_argument("cannot draw that many distinct adapters of these lengths");
        const auto length = static_cast<size_t>(random.Between(o.adapterMinLength, o.adapterMaxLength));
        std::string bases = random.Bases(length);
        const std::string rc = ReverseComplementAcgt(bases);
        // Sequences that are their own reverse complement and sequences that clash with an earlier
        // one or its complement are drawn again and not counted.
        if (rc == bases || taken.count(bases) || taken.count(rc)) continue;
        taken.insert(bases);
        taken.insert(rc);
        // Names follow the order of acceptance: adapter_0, adapter_1 and so on.
        adapters.push_back({"adapter_" + std::to_string(adapters.size()), std::move(bases)});
    }
    return adapters;
}

void RefuseTooLongReads(const SimulatorOptions& o, int64_t adapters, int64_t longestAdapter)
{
    const auto count = static_cast<double>(adapters);
    // The longest layout: every adapter with the longest inserts between them and the longest junk
    // at both ends, or a random read as long as the inserts of a read.
    const double longest =
        std::max(2.0 * o.junkMaxLength + count * static_cast<double>(longestAdapter) + (count - 1) * o.insertMaxLength,
                 std::max(count - 1, 1.0) * o.insertMaxLength);
    const std::string limit = "; a read holds at most " + std::to_string(kMaxReadLength) + " bases";
    // For example, 3 adapters of 50 bases, inserts of up to 1000 and junk of up to 100 give 200 +
    // 150 + 2000 = 2350 bases.
    if (longest > static_cast<double>(kMaxReadLength))
        throw EvalOptions::UsageError(
            "the adapters (--adapters, --adapter-max-len or --adapters-file), "
            "--insert-max-len and --junk-max-len make reads of up to " +
            WholeNumber(longest) + " bases" + limit);
    // Each base is preceded by as many insertions as chances in a row succeed: on average
    // rate / (1 - rate) of them.
    const double average = longest / (1 - o.insertionRate);
    // Dividing by 1 - rate adds rate / (1 - rate) insertions per base, so a rate of 0.5 doubles
    // the longest read.
    if (average > static_cast<double>(kMaxReadLength))
        throw EvalOptions::UsageError("option --insertion-rate makes the longest reads " + WholeNumber(average) +
                                      " bases long on average" + limit);
}

SimulatedRead SimulateRead(const SimulatorOptions& o, const std::vector<SimulatedAdapter>& adapters, Random& random)
{
    SimulatedRead read;
    // The event comes first, so every read draws one uniform value before any of its layout.
    read.event = DrawEvent(o, random);
    const auto count = static_cast<int32_t>(adapters.size());

    // Clean layout first; positions are re-mapped through the errors afterwards.
    std::string clean;
    std::vector<CleanPiece> pieces;
    const auto append = [&](const std::string& bases, TruthPiece piece, bool listed) {
        piece.begin = static_cast<int32_t>(clean.size());
        clean += bases;
        piece.end = static_cast<int32_t>(clean.size());
        pieces.push_back({std::move(piece), listed});
    };

    if (read.event == "random") {
        // A random read is as long as the inserts of a normal read (count - 1 of them, at least
        // one) and has no listed pieces.
        const int64_t length = random.Between(int64_t{o.insertMinLength} * std::max(count - 1, 1),
                                              int64_t{o.insertMaxLength} * std::max(count - 1, 1));
        append(random.Bases(static_cast<size_t>(length)), Piece("junk"), false);
        read.nonPassing = true;
    } else {
        int32_t dropped = -1;
        if (read.event == "drop-first") dropped = 0;
        if (read.event == "drop-last") dropped = count - 1;
        // drop-internal needs an adapter between the first and the last; with fewer than three
        // adapters it drops nothing.
        if (read.event == "drop-internal" && count > 2) dropped = static_cast<int32_t>(random.Between(1, count - 2));
        const int32_t flipped = read.event == "rc-adapter" ? static_cast<int32_t>(random.Between(0, count - 1)) : -1;
        // A read is nonPassing only when an adapter was actually chosen to be dropped.
        read.nonPassing = dropped >= 0;
        // A drop event that chose nothing, such as drop-internal with fewer than three adapters,
        // is relabelled none.
        if (dropped < 0 && read.event.rfind("drop-", 0) == 0) read.event = "none";

        append(random.Bases(static_cast<size_t>(random.Between(o.junkMinLength, o.junkMaxLength))), Piece("junk"),
               false);
        int32_t previous = -1;  // the last adapter written
        for (int32_t j = 0; j < count; ++j) {
            if (j > 0) {
                // The insert joins the previous adapter's end to the next written adapter's start;
                // over a dropped adapter two inserts become one piece.
                const std::string insert =
                    random.Bases(static_cast<size_t>(random.Between(o.insertMinLength, o.insertMaxLength)));
                // Two inserts merge only when the adapter just skipped was the dropped one:
                // dropping adapter 1 of 3 gives one insert with left 0 that is closed at adapter
                // 2.
                if (!pieces.empty() && pieces.back().piece.type == "insert" && j - 1 == dropped) {
                    clean += insert;
                    pieces.back().piece.end = static_cast<int32_t>(clean.size());
                } else {
                    // After a dropped first adapter, previous is still -1, so this insert is
                    // unlisted and serves only as more leading junk.
                    append(insert, Piece("insert", -1, previous), previous >= 0);
                }
            }
            if (j == dropped) continue;
            // pieces is never empty here, because the leading junk was appended first.
            auto& last = pieces.back().piece;
            if (last.type == "insert") {
                last.right = j;
                // Adjacent adapter indices pass; a gap left by a dropped adapter, or a missing
                // left adapter, fails: left 0 and right 2 give FAILED.
                last.label = last.left >= 0 && std::abs(last.left - j) == 1 ? "PASSED" : "FAILED";
            }
            const std::string& bases = adapters[static_cast<size_t>(j)].bases;
            append(j == flipped ? ReverseComplementAcgt(bases) : bases, Piece("adapter", j), true);
            previous = j;
        }
        // An insert left open by a dropped last adapter is trailing junk now.
        if (pieces.back().piece.type == "insert" && pieces.back().piece.right < 0) pieces.back().listed = false;
        append(random.Bases(static_cast<size_t>(random.Between(o.junkMinLength, o.junkMaxLength))), Piece("junk"),
               false);
    }

    // Errors, base by base; position[i] is where clean base i (or its gap) lands.
    std::vector<int32_t> position(clean.size() + 1);
    std::string noisy;
    // Room for about one insertion per 16 bases before the string has to grow.
    noisy.reserve(clean.size() + clean.size() / 16);
    // Only insertions make a read longer than its layout, which RefuseTooLongReads bounds.
    const auto refuseLongerRead = [&noisy] {
        if (static_cast<int64_t>(noisy.size()) <= kMaxReadLength) return;
        throw std::runtime_error("the insertions made a read longer than " + std::to_string(kMaxReadLength) +
                                 " bases, the most a read holds (lower --insertion-rate)");
    };
    for (size_t i = 0; i < clean.size(); ++i) {
        // Insertions come before the clean base, so position[i] counts them and points at the base
        // itself, or at where it would stand when it is deleted.
        while (random.Chance(o.insertionRate)) {
            noisy += random.Base();
            refuseLongerRead();
        }
        position[i] = static_cast<int32_t>(noisy.size());
        if (random.Chance(o.deletionRate)) continue;
        noisy += random.Chance(o.substitutionRate) ? random.OtherBase(clean[i]) : clean[i];
    }
    refuseLongerRead();
    // The extra entry maps a piece that ends at the end of the layout; in a read with only
    // deletions, a piece [3, 7) becomes [position[3], position[7]).
    position[clean.size()] = static_cast<int32_t>(noisy.size());

    read.bases = std::move(noisy);
    // Unlisted pieces (junk, and inserts with no adapter on one side) only shape the read and are
    // left out of its truth.
    for (auto& [piece, listed] : pieces) {
        if (!listed) continue;
        piece.begin = position[static_cast<size_t>(piece.begin)];
        piece.end = position[static_cast<size_t>(piece.end)];
        read.pieces.push_back(piece);
    }
    // The strand is chosen last, after the truth has been mapped, so OtherStrand turns the bases
    // and the pieces over together.
    if (random.Chance(o.reverseFraction)) read = OtherStrand(read);
    return read;
}

SimulatedRead OtherStrand(const SimulatedRead& read)
{
    SimulatedRead out = read;
    // reversed is toggled, so turning a read over twice gives back the original.
    out.reversed = !read.reversed;
    out.bases = ReverseComplementAcgt(read.bases);
    const auto length = static_cast<int32_t>(read.bases.size());
    // The pieces are reversed so that they stay in read order, and each [begin, end) becomes
    // [length - end, length - begin): in a 10-base read, [2, 5) becomes [5, 8).
    out.pieces.assign(read.pieces.rbegin(), read.pieces.rend());
    for (auto& piece : out.pieces) {
        const int32_t begin = piece.begin;
        piece.begin = length - piece.end;
        piece.end = length - begin;
        // The adapters on either side of a piece change sides on the other strand, so left and
        // right swap.
        std::swap(piece.left, piece.right);
    }
    return out;
}

}  // namespace Veskor::Simulator
