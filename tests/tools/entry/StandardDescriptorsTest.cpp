// Every program started with standard input, output or error closed (`>&- 2>&-`): the files it
// opens would take those numbers, and its log lines and messages would land in its outputs.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Command.h"
#include "tests/support/Files.h"
#include "tests/support/Htslib.h"
#include "tests/support/Simulation.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Veskor::TestSupport::BinPath;
using Veskor::TestSupport::ReadFile;
using Veskor::TestSupport::SplitReads;
using Veskor::TestSupport::TempDir;

std::string Quoted(const std::string& word) { return "'" + word + "'"; }

struct Program
{
    const char* name;
    std::string (*command)(const SplitReads&);  // run in the output folder
    std::vector<std::string> bamOutputs;
    const char* printed;  // a piece of what it writes to standard output or error, if anything
};

const Program kPrograms[] = {
    {"tarno split",
     [](const SplitReads& in) {
         return Quoted(BinPath("tarno")) + " split --log-level INFO " + Quoted(in.Bam()) + " " + Quoted(in.Adapters()) +
                " out.bam";
     },
     {"out.bam", "out.non_passing.bam"},
     "| INFO |"},
    {"tarno undo",
     [](const SplitReads& in) {
         return Quoted(BinPath("tarno")) + " undo --log-level INFO " + Quoted(in.Segments()) + " out.bam";
     },
     {"out.bam"},
     "| INFO |"},
    {"bam-roundtrip",
     [](const SplitReads& in) {
         return Quoted(BinPath("bam-roundtrip")) + " --pieces 2 " + Quoted(in.Segments()) + " out.bam";
     },
     {"out.bam"},
     nullptr},
    {"simulate-reads",
     [](const SplitReads&) { return Quoted(BinPath("simulate-reads")) + " --reads 20 --seed 5 sim"; },
     {"sim.bam"},
     nullptr},
    {"segment-reads",
     [](const SplitReads& in) {
         return Quoted(BinPath("segment-reads")) + " " + Quoted(in.Adapters()) + " " + Quoted(in.Reads().ReadsFasta());
     },
     {},
     "Mbases/s"},
};

// Each program with its standard descriptors closed as a shell closes them: it succeeds, its
// BAM outputs read back whole, and nothing it prints is in any file it wrote.
TEST(StandardDescriptors, ClosedOnesTakeNoneOfTheOutputsWrites)
{
    const SplitReads inputs{"--reads 60 --seed 11"};
    for (const Program& program : kPrograms) {
        for (const char* closed : {">&- 2>&-", "<&- >&- 2>&-", "2>&-", "<&-"}) {
            SCOPED_TRACE(std::string{program.name} + " " + closed);
            const TempDir folder;
            const auto run = Veskor::TestSupport::RunShell("cd " + Quoted(folder.Path().string()) + " && exec " +
                                                           program.command(inputs) + " " + closed);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            for (const std::string& bam : program.bamOutputs) {
                EXPECT_NO_THROW(Veskor::TestSupport::ReadBam(folder.File(bam))) << bam;
            }
            if (program.printed == nullptr) continue;
            for (const auto& entry : fs::directory_iterator{folder.Path()}) {
                EXPECT_EQ(ReadFile(entry.path()).find(program.printed), std::string::npos) << entry.path();
            }
        }
    }
}

}  // namespace
