#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <htslib/sam.h>

#include "bam/header/BamHeader.h"
#include "bam/record/BamRecord.h"

namespace Veskor::BAM::test {

// The header and records of one simulated BAM file.
struct SimulatedRecords
{
    BamHeader header;
    std::vector<BamRecord> records;
};

// Runs simulate-reads (six reads on both strands, inserts of 100 to 300 bases) with the extra
// options and reads every record of its BAM file. Throws std::runtime_error when that fails.
inline SimulatedRecords Simulate(const std::string& name, const std::string& options)
{
    const auto dir = std::filesystem::temp_directory_path() / ("tarno-clip-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string prefix = (dir / name).string();
    const std::string command = std::string{TARNO_BIN_DIR} +
                                "/simulate-reads --seed 5 --reads 6 --adapters 3 --insert-min-len 100 "
                                "--insert-max-len 300 --by-strand " +
                                options + " " + prefix + " > /dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error{"simulate-reads failed: " + command};

    samFile* in = sam_open((prefix + ".bam").c_str(), "rb");
    if (in == nullptr) throw std::runtime_error{"cannot open the simulated BAM"};
    sam_hdr_t* htsHeader = sam_hdr_read(in);
    SimulatedRecords result{BamHeader{htsHeader}, {}};
    bam1_t* b = bam_init1();
    while (sam_read1(in, htsHeader, b) >= 0) result.records.emplace_back(RawBamRecord{*b}, result.header);
    bam_destroy1(b);
    sam_hdr_destroy(htsHeader);
    sam_close(in);
    std::filesystem::remove_all(dir);
    return result;
}

}  // namespace Veskor::BAM::test
