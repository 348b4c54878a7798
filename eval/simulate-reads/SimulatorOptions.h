#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "eval/options/OptionWords.h"

namespace Veskor::Simulator {

// Everything the simulator can be asked for; defaults give 100 clean 16-adapter arrays.
struct SimulatorOptions
{
    uint64_t seed = 1;
    std::string outputPrefix;

    // adapters
    int32_t numAdapters = 16;
    int32_t adapterMinLength = 16;
    int32_t adapterMaxLength = 20;
    std::string adaptersFile;  // reuse these adapters instead of drawing new ones

    // read layout
    int32_t numReads = 100;
    int32_t insertMinLength = 500;
    int32_t insertMaxLength = 1500;
    int32_t junkMinLength = 0;
    int32_t junkMaxLength = 50;
    double reverseFraction = 0.5;
    double dropFirstFraction = 0.0;
    double dropLastFraction = 0.0;
    double dropInternalFraction = 0.0;
    double rcAdapterFraction = 0.0;
    double randomFraction = 0.0;

    // errors, per base
    double substitutionRate = 0.0;
    double insertionRate = 0.0;
    double deletionRate = 0.0;

    // BAM content
    std::vector<std::string> movies;  // filled with one default name when empty
    int32_t firstHole = 0;
    bool byStrand = false;
    bool strandsInOneReadGroup = false;  // by-strand reads in one read group without a strand
    double lowRqFraction = 0.0;
    bool perBaseTags = false;
    bool kinetics = false;
    std::string kineticsCodec = "CodecV1";
    bool baseModifications = false;
    bool pulseTags = false;
    bool noQualities = false;
    bool fastq = false;
};

// Parses the command line. Throws EvalOptions::UsageError with a readable message for an
// unknown option, a missing or malformed value, or a value out of range.
SimulatorOptions ParseSimulatorOptions(const std::vector<std::string>& args);

// The --help text.
std::string SimulatorUsage();

}  // namespace Veskor::Simulator
