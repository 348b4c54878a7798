/*
 * Runs the simulator with every tag option and reads its BAM through htslib into one reused
 * BamRecord. For each record it checks type, movie, hole number and bases against the simulator's
 * FASTA. Per-base tags must match the read length, and per-pulse tags must match the pulse count
 * of the pulse-to-base map. Because sam_read1 overwrites the raw record, each pass rebuilds the
 * tag index, sets the header and resets derived data before any accessor is used. It also checks
 * that re-encoding the tag block and rebuilding the name give the same values.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <htslib/sam.h>

#include "bam/record/BamRecord.h"
#include "tests/support/Files.h"
#include "tests/support/Htslib.h"
#include "tests/support/Simulation.h"

namespace Veskor::BAM {
namespace {

// Counts commas in the MM string, taken as the number of modification calls, which must equal the
// ML array length. For example, "C+m,0,3;" has two commas and so gives 2.
std::size_t CountModifications(const std::string& mm)
{
    std::size_t count = 0;
    for (const char c : mm) count += c == ',' ? 1 : 0;
    return count;
}

// Records of the independent simulator, with every kind of per-base and per-pulse tag, seen
// through the record class.
TEST(SimulatedReads, RecordsOfTheSimulatorReadBackWhole)
{
    // Six reads with --by-strand give twelve records, two per hole, which is what the hole-number
    // check and the final count expect.
    const TestSupport::SimulatedReads simulated{
        "--seed 7 --reads 6 --adapters 3 --insert-min-len 40 --insert-max-len 80 "
        "--per-base-tags --kinetics --base-modifications --pulse-tags --by-strand"};
    std::map<std::string, std::string> sequences;
    // Expected bases keyed by read name, looked up with at() so a name missing from the FASTA
    // throws.
    for (const auto& entry : TestSupport::ReadFasta(simulated.ReadsFasta())) sequences[entry.name] = entry.bases;

    const TestSupport::HtsFilePtr file{hts_open(simulated.Bam().c_str(), "rb")};
    ASSERT_TRUE(file);
    const TestSupport::SamHeaderPtr htsHeader{sam_hdr_read(file.get())};
    ASSERT_TRUE(htsHeader);
    const BamHeader header{htsHeader.get()};

    BamRecord record;
    int count = 0;
    // sam_read1 writes straight into the htslib record behind the class, so the tag index and
    // cached derived data are stale until the three calls that follow.
    while (sam_read1(file.get(), htsHeader.get(), record.Raw().HtslibRecord()) >= 0) {
        record.Raw().RebuildTagIndex();
        record.SetHeader(header);
        record.ResetDerivedData();
        const std::string name = record.Raw().Name();
        SCOPED_TRACE(name);
        ++count;

        EXPECT_EQ(record.Type(), RecordType::CCS);
        EXPECT_EQ(record.MovieName(), "tarno-simulated-movie-Z");
        // Two records per hole: counts 1 and 2 give hole 0, and counts 3 and 4 give hole 1.
        EXPECT_EQ(record.HoleNumber(), (count - 1) / 2);
        const std::string bases = record.FetchBases();
        ASSERT_EQ(bases, sequences.at(name));
        const auto length = bases.size();
        EXPECT_EQ(record.FetchQualities().size(), length);

        for (const auto tag : {RecordTagId::dq, RecordTagId::iq, RecordTagId::mq, RecordTagId::sq})
            EXPECT_EQ(record.FetchQualities(tag).size(), length);
        for (const auto tag : {RecordTagId::dt, RecordTagId::st}) EXPECT_EQ(record.FetchBases(tag).size(), length);
        for (const auto tag :
             {RecordTagId::ip, RecordTagId::pw, RecordTagId::fi, RecordTagId::fp, RecordTagId::ri, RecordTagId::rp}) {
            const auto raw = record.FetchRawFrames(tag);
            const auto frames = record.FetchFrames(tag);
            ASSERT_EQ(frames.size(), length);
            ASSERT_EQ(raw.size(), length);
            // Decoded frame counts are never below the stored values, e.g. a V1 code of 128
            // decodes to 192 frames.
            for (std::size_t i = 0; i < length; ++i) EXPECT_GE(frames[i], raw[i]);
        }

        // count() is the number of pulses that became bases and must equal the read length. size()
        // counts every pulse.
        const auto& map = record.PulseToBaseMap();
        EXPECT_EQ(map.count(), length);
        const auto pulses = map.size();
        // From here on, each tag holds one value per pulse rather than one per base.
        for (const auto tag : {RecordTagId::pt}) EXPECT_EQ(record.FetchBases(tag).size(), pulses);
        for (const auto tag : {RecordTagId::pv, RecordTagId::pq, RecordTagId::pg})
            EXPECT_EQ(record.FetchQualities(tag).size(), pulses);
        for (const auto tag : {RecordTagId::pa, RecordTagId::ps, RecordTagId::pm, RecordTagId::pi})
            EXPECT_EQ(record.FetchPhotons(tag).size(), pulses);
        for (const auto tag : {RecordTagId::pd, RecordTagId::px}) EXPECT_EQ(record.FetchFrames(tag).size(), pulses);
        EXPECT_EQ(record.FetchUInt8s(RecordTagId::pe).size(), pulses);
        EXPECT_EQ(record.FetchUInt32s(RecordTagId::sf).size(), pulses);

        const auto mm = record.Raw().TagValueById(RecordTagId::MM).ToString();
        EXPECT_EQ(record.Raw().TagValueById(RecordTagId::ML).ToUInt8Array().size(), CountModifications(mm));

        // Re-encoding the whole tag block changes no value, and the name rules give the same name.
        const auto tags = record.Raw().Tags();
        // The copy keeps the header. SetTags re-encodes the parsed tags, and RebuildName
        // recomputes the name from the record, which must equal the stored one.
        BamRecord copy{record};
        copy.Raw().SetTags(tags);
        EXPECT_EQ(copy.Raw().Tags(), tags);
        copy.RebuildName();
        EXPECT_EQ(copy.Raw().Name(), name);
    }
    // Six reads times two strands.
    EXPECT_EQ(count, 12);
}

}  // namespace
}  // namespace Veskor::BAM
