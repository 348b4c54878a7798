// simulate-reads as its users run it: the test data of every area.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <htslib/hts.h>
#include <htslib/sam.h>

#include <fstream>
#include <sstream>

#include "finder/ComplementBase.h"
#include "tests/support/Command.h"
#include "tests/support/Files.h"
#include "tests/support/Htslib.h"
#include "tests/support/SimulatedTruth.h"
#include "tests/support/Simulation.h"

using namespace Veskor::Deconcat;
using namespace Veskor::Deconcat::Test;
using namespace Veskor::TestSupport;
using ::testing::HasSubstr;

namespace {

// Runs a command line; returns its exit status and standard output.
std::pair<int, std::string> RunCommand(const std::string& command)
{
    // Only the exit status and standard output are kept.
    const auto run = RunShell(command);
    return {run.exitCode, run.out};
}

}  // namespace

TEST(SimulateReads, TruthMatchesTheBasesOfCleanReads)
{
    // Forty reads mix reverse-complemented adapters, dropped internal adapters and random reads.
    // This checks the truth's own rules, independent of any finder.
    const SimulatedData data = Simulate(
        "--reads 40 --adapters 5 --insert-min-len 50 --insert-max-len 90 --seed 3 "
        "--rc-adapter-fraction 0.3 --drop-internal-fraction 0.2 --random-fraction 0.1");
    ASSERT_EQ(data.reads.size(), 40U);
    int flipped = 0;
    for (const auto& read : data.reads) {
        for (const auto& insert : read.inserts) {
            // No insert may end past the read's last base.
            ASSERT_LE(insert.end, static_cast<int32_t>(read.bases.size()));
            // An insert is passed exactly when its adapter indices differ by one in either order:
            // 2-3 and 3-2 pass, 1-3 does not.
            EXPECT_EQ(insert.passed, std::abs(insert.left - insert.right) == 1) << read.name;
        }
        // Only reads that lost an internal adapter or are wholly random carry the non-passing
        // mark.
        EXPECT_EQ(read.nonPassing, read.event == "drop-internal" || read.event == "random") << read.name;
        if (read.event == "random") {
            // A random read has no inserts at all.
            EXPECT_TRUE(read.inserts.empty());
        }
        flipped += read.event == "rc-adapter";
    }
    // At least one rc-adapter read shows the 0.3 fraction took effect.
    EXPECT_GT(flipped, 0);
}

TEST(SimulateReads, AdapterRowsHoldTheAdapterInEitherOrientation)
{
    // Every adapter row in the truth table must point at read bases equal to the named adapter or
    // its reverse complement.
    const SimulatedReads simulated{"--reads 30 --adapters 4 --insert-min-len 40 --insert-max-len 60 --seed 4"};
    std::map<std::string, std::string> reads;
    for (const auto& entry : ReadFasta(simulated.ReadsFasta())) reads[entry.name] = entry.bases;
    std::vector<std::string> adapters;
    for (const auto& entry : ReadFasta(simulated.AdaptersFasta())) adapters.push_back(entry.bases);
    std::ifstream truth(simulated.Truth());
    std::string line;
    // The first line is the table's header and is skipped.
    std::getline(truth, line);
    int checked = 0;
    while (std::getline(truth, line)) {
        std::istringstream f(line);
        std::string name, type;
        int begin = 0, end = 0, adapter = 0;
        // Columns are read name, begin, end, row type and adapter index. Rows of other types are
        // parsed and then skipped.
        f >> name >> begin >> end >> type >> adapter;
        if (type != "adapter") continue;
        // at() throws on an unknown read name or an out-of-range adapter index, so a bad row fails
        // the test.
        const std::string piece = reads.at(name).substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
        const std::string& a = adapters.at(static_cast<size_t>(adapter));
        EXPECT_TRUE(piece == a || piece == ReverseComplement(a)) << line;
        ++checked;
    }
    // The test expects 120 adapter rows, that is 30 reads times 4 adapters.
    EXPECT_EQ(checked, 30 * 4);
}

TEST(SimulateReads, WritesValidCcsBamWithTypedTags)
{
    const TempDir folder;
    const std::string prefix = folder.File("b");
    // Writes a BAM with every optional tag group enabled, then checks the header text and each
    // record's tag types through htslib.
    ASSERT_EQ(RunCommand(BinPath("simulate-reads") +
                         " --reads 6 --adapters 3 --insert-min-len 30 --insert-max-len 40 --by-strand "
                         "--movie mA --movie mB --per-base-tags --kinetics --base-modifications --pulse-tags " +
                         prefix)
                  .first,
              0);
    // The output file is the prefix plus .bam.
    const HtsFilePtr file(hts_open((prefix + ".bam").c_str(), "r"));
    ASSERT_TRUE(file);
    const SamHeaderPtr header(sam_hdr_read(file.get()));
    ASSERT_TRUE(header);
    const std::string text = sam_hdr_str(header.get());
    EXPECT_THAT(text, HasSubstr("@HD\tVN:1.6\tSO:unknown\tvk:5.0.0\n"));
    // md5("mA//CCS//fwd") begins with 967139c9.
    EXPECT_THAT(text, HasSubstr("@RG\tID:967139c9\tPL:VESKOR\tDS:READTYPE=CCS;DeletionQV=dq;"));
    EXPECT_THAT(text, HasSubstr(";Ipd:CodecV1=ip;PulseWidth:CodecV1=pw;"));
    EXPECT_THAT(text, HasSubstr(";STRAND=FORWARD\tPU:mA\tPM:VANTAGE\n"));

    // With by-strand output, each read gives a fwd record then a rev record. The six reads split
    // three per movie with zm numbers running on, so record 7 is mB/3/ccs/rev with zm 3.
    const auto record = MakeBamRecord();
    int count = 0;
    while (sam_read1(file.get(), header.get(), record.get()) >= 0) {
        bam1_t* b = record.get();
        const std::string name = bam_get_qname(b);
        EXPECT_EQ(name, std::string(count < 6 ? "mA/" : "mB/") + std::to_string(count / 2) + "/ccs/" +
                            (count % 2 ? "rev" : "fwd"));
        // Every record is unmapped.
        EXPECT_EQ(b->core.flag, BAM_FUNMAP);
        // bam_aux_get points at the tag's type byte: i for an integer, f for a float, Z for a
        // string, B for an array.
        EXPECT_EQ(*bam_aux_get(b, "zm"), 'i');
        EXPECT_EQ(bam_aux2i(bam_aux_get(b, "zm")), count / 2);
        EXPECT_EQ(*bam_aux_get(b, "rq"), 'f');
        EXPECT_EQ(*bam_aux_get(b, "np"), 'i');
        EXPECT_EQ(*bam_aux_get(b, "RG"), 'Z');
        for (const char* tag : {"dq", "dt", "MM", "pc", "pv"}) EXPECT_EQ(*bam_aux_get(b, tag), 'Z') << tag;
        for (const char* tag : {"ip", "pw", "fi", "fp", "ri", "rp", "ML", "pa", "pd", "sf", "pe"})
            EXPECT_EQ(*bam_aux_get(b, tag), 'B') << tag;
        // Per-base tags span the read; per-pulse tags span the pulse calls.
        EXPECT_EQ(bam_auxB_len(bam_aux_get(b, "ip")), static_cast<uint32_t>(b->core.l_qseq));
        EXPECT_EQ(std::string(bam_aux2Z(bam_aux_get(b, "dq"))).size(), static_cast<size_t>(b->core.l_qseq));
        // The pa array has one entry per character of the pc string.
        EXPECT_EQ(bam_auxB_len(bam_aux_get(b, "pa")), std::string(bam_aux2Z(bam_aux_get(b, "pc"))).size());
        ++count;
    }
    // Six reads on two strands give twelve records.
    EXPECT_EQ(count, 12);
}

TEST(SimulateReads, RejectsBadCommandLines)
{
    const TempDir folder;
    // Each line must exit 1: a non-numeric count, an unknown option, a minimum above the maximum,
    // fractions summing past one, an unknown codec, and an empty line.
    for (const std::string& args :
         std::vector<std::string>{"--reads x", "--bogus 1", "--adapter-min-len 10 --adapter-max-len 5",
                                  "--random-fraction 0.7 --drop-first-fraction 0.5", "--kinetics-codec CodecV9", ""}) {
        std::string command = BinPath("simulate-reads");
        command += " ";
        command += args;
        // The empty case gets no prefix, so it checks a missing OUTPUT_PREFIX.
        if (!args.empty()) {
            command += " ";
            command += folder.File("x");
        }
        EXPECT_EQ(RunCommand(command).first, 1) << args;
    }
    // A prefix inside a folder that does not exist must also fail.
    EXPECT_EQ(RunCommand(BinPath("simulate-reads") + " --reads 2 /nonexistent-folder/x").first, 1);
    const auto help = RunCommand(BinPath("simulate-reads") + " --help");
    // Help is a success and prints the usage line.
    EXPECT_EQ(help.first, 0);
    EXPECT_THAT(help.second, HasSubstr("Usage: simulate-reads [options] OUTPUT_PREFIX"));
}
