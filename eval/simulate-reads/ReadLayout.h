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

// Draws distinct adapters, none equal to another's reverse complement, none its own.
std::vector<SimulatedAdapter> DrawAdapters(const SimulatorOptions& options, Random& random);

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
SimulatedRead SimulateRead(const SimulatorOptions& options, const std::vector<SimulatedAdapter>& adapters,
                           Random& random);

// The same read seen from the other strand (bases and truth flipped).
SimulatedRead OtherStrand(const SimulatedRead& read);

}  // namespace Veskor::Simulator
