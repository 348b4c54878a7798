#pragma once

#include <string>
#include <vector>

#include "bam/header/BamHeader.h"
#include "bam/record/BamRecord.h"
#include "tests/support/Htslib.h"
#include "tests/support/Simulation.h"

namespace Veskor::BAM::test {

// The header and records of one simulated BAM file.
struct SimulatedRecords
{
    BamHeader header;
    std::vector<BamRecord> records;
};

// Runs simulate-reads (six reads on both strands, inserts of 100 to 300 bases) with the extra
// options and reads every record of its BAM file. Throws std::runtime_error when that fails.
inline SimulatedRecords Simulate(const std::string& options)
{
    const TestSupport::SimulatedReads simulated{
        "--seed 5 --reads 6 --adapters 3 --insert-min-len 100 --insert-max-len 300 --by-strand " + options};
    const auto bam = TestSupport::ReadBam(simulated.Bam());
    SimulatedRecords result{BamHeader{bam.header.get()}, {}};
    for (const auto& record : bam.records) result.records.emplace_back(RawBamRecord{*record}, result.header);
    return result;
}

}  // namespace Veskor::BAM::test
