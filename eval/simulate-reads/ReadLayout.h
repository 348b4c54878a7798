#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "eval/simulate-reads/SimulatorOptions.h"

namespace Veskor::Simulator {

// Seeded source of every random choice; the same seed gives the same stream everywhere
// (no standard distributions, whose output differs between library versions).
class Random
{
public:
    explicit Random(uint64_t seed) : engine_(seed) {}
    // Uniform integer in [low, high].
    int64_t Between(int64_t low, int64_t high);
    // True with the given probability.
    bool Chance(double probability);
    char Base();
    char OtherBase(char base);
    std::string Bases(size_t count);

private:
    std::mt19937_64 engine_;
};

// Upper-case reverse complement over ACGT (anything else becomes N).
std::string ReverseComplementAcgt(const std::string& bases);

struct SimulatedAdapter
{
    std::string name;
    std::string bases;
};

// The most bases a read may hold: far past any real read, and few enough that a record with every
// per-base and per-pulse tag stays well inside what one BAM record holds (2^31 bytes).
inline constexpr int64_t kMaxReadLength = int64_t{1} << 24;

// Draws distinct adapters, none equal to another's reverse complement, none its own. Throws
// std::invalid_argument naming --adapters when fewer such adapters of the lengths asked for exist.
std::vector<SimulatedAdapter> DrawAdapters(const SimulatorOptions& options, Random& random);

// Throws std::invalid_argument naming the options at fault when the longest read these options lay
// out from `adapters` adapters of at most `longestAdapter` bases would pass kMaxReadLength, or its
// insertions would make it that long on average. Checked before anything is drawn.
void RefuseTooLongReads(const SimulatorOptions& options, int64_t adapters, int64_t longestAdapter);

// One row of the truth table.
struct TruthPiece
{
    std::string type;  // "adapter" or "insert"
    int32_t begin = 0;
    int32_t end = 0;
    int32_t adapter = -1;
    int32_t left = -1;
    int32_t right = -1;
    std::string label;  // inserts: "PASSED" or "FAILED"
};

struct SimulatedRead
{
    std::string bases;
    std::vector<TruthPiece> pieces;  // in read order
    bool nonPassing = false;
    bool reversed = false;
    std::string event = "none";
};

// Lays out one read from the adapters, applies the errors and, by chance, reverse-complements it.
// Throws std::runtime_error when the insertions make it longer than kMaxReadLength.
SimulatedRead SimulateRead(const SimulatorOptions& options, const std::vector<SimulatedAdapter>& adapters,
                           Random& random);

// The same read seen from the other strand (bases and truth flipped).
SimulatedRead OtherStrand(const SimulatedRead& read);

}  // namespace Veskor::Simulator
