#pragma once

#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace Veskor::TestSupport {

// The files of one simulate-reads run, in a temporary folder that lives as long as this object.
class SimulatedReads
{
public:
    // Runs simulate-reads with `options` (words separated by spaces, e.g. "--seed 3 --reads 20").
    // Throws std::runtime_error with the program's standard error when it fails.
    explicit SimulatedReads(const std::string& options);

    std::string Bam() const { return prefix_ + ".bam"; }
    std::string AdaptersFasta() const { return prefix_ + ".adapters.fasta"; }
    std::string ReadsFasta() const { return prefix_ + ".reads.fasta"; }
    std::string Truth() const { return prefix_ + ".truth.tsv"; }
    // The folder the files are in, for outputs made from them.
    const TempDir& Folder() const { return folder_; }

private:
    TempDir folder_;
    std::string prefix_;
};

// Simulated reads and what `tarno split` wrote from them ("seg.bam", its non-passing companion and
// their indexes) in a folder of its own: the input of undo, and of tests that run either tool.
class SplitReads
{
public:
    // Throws std::runtime_error with the failing program's standard error.
    explicit SplitReads(const std::string& simulateOptions);

    const SimulatedReads& Reads() const { return reads_; }
    std::string Bam() const { return reads_.Bam(); }
    std::string Adapters() const { return reads_.AdaptersFasta(); }
    std::string Segments() const { return segments_.File("seg.bam"); }
    // The folder of split's outputs, for further inputs made beside them.
    const TempDir& SegmentsFolder() const { return segments_; }

private:
    SimulatedReads reads_;
    TempDir segments_;
};

// The files of SplitReads, made once for every test process that asks for the same options with
// the same build of simulate-reads and tarno: beside the programs, in "test-inputs" of the build
// folder, and kept there. Tests that only read their inputs share one copy instead of each
// simulating its own, which under the sanitizers is most of their time. Read-only: a test writes
// its outputs elsewhere.
class SharedSplitReads
{
public:
    // Makes the files the first time, under a lock that the other processes wait on. Throws
    // std::runtime_error with the failing program's standard error.
    static const SharedSplitReads& Of(const std::string& simulateOptions);

    std::string Bam() const { return (folder_ / "sim.bam").string(); }
    std::string Adapters() const { return (folder_ / "sim.adapters.fasta").string(); }
    std::string Segments() const { return (folder_ / "seg.bam").string(); }

private:
    explicit SharedSplitReads(std::filesystem::path folder) : folder_{std::move(folder)} {}

    std::filesystem::path folder_;
};

}  // namespace Veskor::TestSupport
