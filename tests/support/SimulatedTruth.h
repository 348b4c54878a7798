#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "finder/Adapter.h"

namespace Veskor::Deconcat::Test {

// One "insert" row of the simulator's truth table.
struct TruthInsert
{
    int32_t begin = 0;
    int32_t end = 0;
    int32_t left = -1;
    int32_t right = -1;
    bool passed = false;
};

struct TruthRead
{
    std::string name;
    std::string bases;
    std::vector<TruthInsert> inserts;
    bool nonPassing = false;
    std::string event;
};

struct SimulatedData
{
    std::vector<Adapter> adapters;
    std::vector<TruthRead> reads;
};

// Runs simulate-reads with `arguments` into a fresh temporary folder and loads what it
// wrote. Throws std::runtime_error when the program fails or its files do not parse.
SimulatedData Simulate(const std::string& arguments);

}  // namespace Veskor::Deconcat::Test
