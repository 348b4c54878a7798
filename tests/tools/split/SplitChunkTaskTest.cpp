#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bam/io/BamReader.h"
#include "core/cli/CommandLineParser.h"
#include "core/cli/Interface.h"
#include "finder/KmerDeconcatAlgorithm.h"
#include "src/tools/split/SplitChunkTask.h"
#include "src/tools/split/SplitOptions.h"
#include "src/tools/split/SplitResultWriter.h"
#include "tests/support/TempDir.h"
#include "tests/tools/split/SamRecords.h"

namespace Veskor::Deconcat {
namespace {

// Deterministic pseudo-random bases.
std::string Bases(std::size_t length, uint32_t seed)
{
    std::string bases(length, 'A');
    for (char& base : bases) {
        seed = seed * 1103515245U + 12345U;
        base = "ACGT"[(seed >> 16) & 3];
    }
    return bases;
}

// The settings of a split command line without options: the defaults are the option texts'.
SplitSettings DefaultSettings()
{
    CLI_v2::Interface interface {
        "tarno split", "", "0"
    };
    interface.AddPositionalArguments(SplitOptions().positionalArguments);
    interface.AddOptions(SplitOptions().ToolOptions());
    return SplitSettings{CLI_v2::internal::CommandLineParser{interface}.Parse({"split", "in.bam", "a.fasta", "o.bam"})};
}

const std::string kAdapter0 = "ATCTCTCTCAACAACAACGG";
const std::string kAdapter1 = "TGGATCAGGCTTAGCCGTAA";

class SplitChunkTaskTest : public ::testing::Test
{
protected:
    SplitChunkTaskTest() : finder_{settings_.finder}
    {
        adapters_.emplace_back("a0", kAdapter0, 0);
        adapters_.emplace_back("a1", kAdapter1, 1);
    }

    // junk, adapter 0, an insert, adapter 1, junk: one passed segment, [30, 330).
    static std::string ArrayRead() { return Bases(10, 1) + kAdapter0 + Bases(300, 2) + kAdapter1 + Bases(12, 3); }

    BAM::BamRecord Read(const std::string& name, const std::string& bases, const std::string& tags,
                        const std::string& readGroup = Sam::CcsId())
    {
        return Sam::RecordFromSam(header_, name + "\t4\t*\t0\t255\t*\t*\t0\t0\t" + (bases.empty() ? "*" : bases) +
                                               "\t*\tRG:Z:" + readGroup + tags);
    }

    DeconcatResult Run(std::vector<BAM::BamRecord> chunk) { return RunWith(finder_, std::move(chunk)); }

    DeconcatResult RunWith(const AbstractDeconcatAlgorithm& finder, std::vector<BAM::BamRecord> chunk,
                           RecordPool* pieces = nullptr)
    {
        const SplitChunkTask task{settings_, finder, adapters_, inputFile_, pieces};
        return task(std::move(chunk));
    }

    BAM::BamHeader header_{Sam::HeaderText()};
    SplitSettings settings_ = DefaultSettings();
    KmerDeconcatAlgorithm finder_;
    const std::string inputFile_ = "in.bam";
    std::vector<Adapter> adapters_;
};

TEST_F(SplitChunkTaskTest, AnArrayGivesItsSegmentReadWithTagsRowAndCounts)
{
    DeconcatResult result = Run({Read("mv/7/ccs", ArrayRead(), "\tzm:i:7\trq:f:0.999")});
    ASSERT_EQ(result.segmentReads.size(), 1U);
    EXPECT_TRUE(result.nonPassingReads.empty());
    const BAM::BamRecord& segment = result.segmentReads[0];
    EXPECT_EQ(segment.Raw().SequenceLength(), 300);
    EXPECT_EQ(segment.FetchBases(), Bases(300, 2));
    for (const auto& [tag, value] :
         std::vector<std::pair<std::string, int32_t>>{{"qs", 30}, {"qe", 330}, {"di", 0}, {"dl", 0}, {"dr", 1}}) {
        const BAM::AuxTagValue stored = segment.Raw().TagValue(tag);
        ASSERT_NE(stored.GetIf<int32_t>(), nullptr) << tag << " is not a 32-bit integer";
        EXPECT_EQ(*stored.GetIf<int32_t>(), value) << tag;
    }
    const auto payload = nlohmann::json::from_msgpack(segment.Raw().TagValue("ds").ToUInt8Array());
    EXPECT_EQ(payload["left"][1]["seq"], kAdapter0);
    EXPECT_EQ(payload["right"][0]["seq"], kAdapter1);

    ASSERT_EQ(result.readLengths.size(), 1U);
    const ReadLengthRow& row = result.readLengths[0];
    EXPECT_EQ((std::vector<int32_t>{row.zmw, row.original_read_length, row.m_read_length, row.concatenation_factor}),
              (std::vector<int32_t>{7, 362, 300, 1}));

    const SplitStatistics& counts = result.statistics;
    EXPECT_EQ(counts.reads, 1);
    EXPECT_EQ(counts.segments, 1);
    EXPECT_EQ(counts.fullArrays, 1);
    EXPECT_EQ(counts.segmentLengthSum, 300);
    EXPECT_EQ(counts.arraySizeSum, 1);
    EXPECT_EQ((counts.ligationCounts.at({0, 1})), 1);
    EXPECT_EQ(counts.ligationCounts.count({1, 0}), 0U);
}

// A subread's query range starts at its "qs": the segment is cut where its adapters are.
TEST_F(SplitChunkTaskTest, ASubreadIsCutAtItsReadPositions)
{
    DeconcatResult result =
        Run({Read("mv/8/1000_1362", ArrayRead(), "\tzm:i:8\trq:f:0.999\tqs:i:1000\tqe:i:1362", Sam::SubreadId())});
    ASSERT_EQ(result.segmentReads.size(), 1U);
    const BAM::BamRecord& segment = result.segmentReads[0];
    EXPECT_EQ(segment.FetchBases(), Bases(300, 2));
    EXPECT_EQ(segment.Raw().TagValue("qs").ToInt32(), 1030);
    EXPECT_EQ(segment.Raw().TagValue("qe").ToInt32(), 1330);
    const auto payload = nlohmann::json::from_msgpack(segment.Raw().TagValue("ds").ToUInt8Array());
    EXPECT_EQ(payload["right"][0]["qs"], 1330);
    EXPECT_EQ(payload["right"][0]["seq"], kAdapter1);
}

TEST_F(SplitChunkTaskTest, ReadsWithoutSegmentsPassThroughWholeAsNonPassing)
{
    for (const std::string& bases : {std::string{}, std::string{"A"}, Bases(500, 9)}) {
        DeconcatResult result = Run({Read("mv/9/ccs", bases, "\tzm:i:9\trq:f:0.999")});
        EXPECT_TRUE(result.segmentReads.empty()) << bases.size();
        ASSERT_EQ(result.nonPassingReads.size(), 1U) << bases.size();
        EXPECT_EQ(result.nonPassingReads[0].FetchBases(), bases);
        EXPECT_EQ(result.nonPassingReads[0].Raw().TagValue("di"), BAM::AuxTagValue{int32_t{-1}});
        EXPECT_TRUE(result.readLengths.empty());
        EXPECT_EQ(result.statistics.reads, 1);
        EXPECT_EQ(result.statistics.segments, 0);
    }
}

TEST_F(SplitChunkTaskTest, ReadsNotAboveTheMinimumQualityAreDropped)
{
    settings_.minReadQuality = 0.5;
    DeconcatResult result = Run(
        {Read("mv/1/ccs", ArrayRead(), "\tzm:i:1\trq:f:0.5"), Read("mv/2/ccs", ArrayRead(), "\tzm:i:2\trq:f:0.5001"),
         Read("mv/3/ccs", ArrayRead(), "\tzm:i:3\trq:f:-1"), Read("mv/4/ccs", ArrayRead(), "\tzm:i:4\trq:f:nan")});
    // NaN is not at or below the minimum: that read is kept.
    ASSERT_EQ(result.segmentReads.size(), 2U);
    EXPECT_EQ(result.segmentReads[0].HoleNumber(), 2);
    EXPECT_EQ(result.segmentReads[1].HoleNumber(), 4);
    EXPECT_EQ(result.statistics.reads, 2);
}

// Adapter locations as given, whatever the bases.
class FixedFinder : public AbstractDeconcatAlgorithm
{
public:
    FixedFinder(const FinderSettings& settings, std::vector<AdapterLocation> locations)
        : AbstractDeconcatAlgorithm{settings}
        , locations_{std::move(locations)}
    {}

    std::vector<AdapterLocation> FindAdapters(std::string_view, const std::vector<Adapter>&) const override
    {
        return locations_;
    }

private:
    std::vector<AdapterLocation> locations_;
};

std::vector<uint8_t> AuxBytes(const BAM::BamRecord& record)
{
    const auto block = record.Raw().AuxBlock();
    return {block.begin(), block.end()};
}

// Split's own tags on an input read, of any type: every record split writes carries its own, as
// if the read had none, and the result, not a tag, says where it goes.
TEST_F(SplitChunkTaskTest, SplitTagsAReadCarriesAreSetAfresh)
{
    // A passed segment, then a failed insert between two copies of adapter 1: a segment read and
    // the whole read.
    const FixedFinder finder{settings_.finder,
                             {{0, RightOpen(10, 30)}, {1, RightOpen(330, 350)}, {1, RightOpen(550, 570)}}};
    const auto chunk = [&](const std::string& stray) {
        std::vector<BAM::BamRecord> reads;
        reads.push_back(Read("mv/4/ccs", Bases(600, 7), "\tzm:i:4\trq:f:0.999" + stray));
        return reads;
    };
    const DeconcatResult clean = RunWith(finder, chunk(""));
    ASSERT_EQ(clean.segmentReads.size(), 1U);
    ASSERT_EQ(clean.nonPassingReads.size(), 1U);
    for (const std::string stray : {"\tdi:i:7", "\tdi:i:-1", "\tdi:i:0\tdl:i:0\tdr:i:1", "\tdl:i:-1\tds:Z:old",
                                    "\tds:B:C,1,2\tdr:f:1.5\tdi:Z:x"}) {
        const DeconcatResult result = RunWith(finder, chunk(stray));
        ASSERT_EQ(result.segmentReads.size(), 1U) << stray;
        EXPECT_EQ(AuxBytes(result.segmentReads[0]), AuxBytes(clean.segmentReads[0])) << stray;
        ASSERT_EQ(result.nonPassingReads.size(), 1U) << stray;
        EXPECT_EQ(AuxBytes(result.nonPassingReads[0]), AuxBytes(clean.nonPassingReads[0])) << stray;
    }
    const BAM::RawBamRecord& segment = clean.segmentReads[0].Raw();
    EXPECT_EQ((std::vector{segment.TagValue("di"), segment.TagValue("dl"), segment.TagValue("dr")}),
              (std::vector<BAM::AuxTagValue>{int32_t{0}, int32_t{0}, int32_t{1}}));
    EXPECT_TRUE(segment.HasTag("ds"));
    const BAM::RawBamRecord& whole = clean.nonPassingReads[0].Raw();
    EXPECT_EQ(whole.TagValue("di"), BAM::AuxTagValue{int32_t{-1}});
    for (const char* tag : {"dl", "dr", "ds"}) EXPECT_FALSE(whole.HasTag(tag)) << tag;
    EXPECT_EQ(clean.nonPassingReads[0].FetchBases(), Bases(600, 7));
}

// A read that goes on past the quality filter needs a hole number: every record written is named
// by it. The error names the read and the file.
TEST_F(SplitChunkTaskTest, AReadWithoutAUsableHoleNumberFailsTheTask)
{
    const std::string lines = ":\n  read: mv/6/ccs\n  file: in.bam";
    const std::string notInteger = "[vkbam] BAM record ERROR: hole number (zm tag) is not a 32-bit integer" + lines;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "[vkbam] BAM record ERROR: read has no hole number (zm tag)" + lines},
        {"\tzm:Z:6", notInteger + "\n  reason: "},
        {"\tzm:i:3000000000", notInteger + "\n  reason: bad numeric conversion: positive overflow"},
        {"\tzm:f:6", notInteger + "\n  reason: "},
    };
    for (const auto& [tags, message] : cases) {
        // Reads with and without segments alike.
        for (const std::string& bases : {ArrayRead(), Bases(100, 4)}) {
            std::vector<BAM::BamRecord> chunk;
            chunk.push_back(Read("mv/5/ccs", ArrayRead(), "\tzm:i:5\trq:f:0.999"));
            chunk.push_back(Read("mv/6/ccs", bases, "\trq:f:0.999" + tags));
            EXPECT_THAT([&] { Run(std::move(chunk)); },
                        ::testing::ThrowsMessage<std::runtime_error>(::testing::StartsWith(message)))
                << tags;
        }
    }
    // A read the filter drops is not written, whatever its hole number.
    settings_.minReadQuality = 0.5;
    EXPECT_TRUE(Run({Read("mv/6/ccs", ArrayRead(), "\trq:f:0.4")}).segmentReads.empty());
}

// A per-base tag of another length than the bases would be cut short, and undo could not join the
// pieces: the read is refused, named with its tag and the file, as undo names a piece.
TEST_F(SplitChunkTaskTest, AReadWithAPerBaseTagOfAnotherLengthFailsTheTask)
{
    const auto values = [](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) text += "," + std::to_string(i % 200);
        return text;
    };
    // Reads with and without segments alike.
    for (const std::string& bases : {ArrayRead(), Bases(100, 4)}) {
        const std::size_t n = bases.size();
        const std::vector<std::pair<std::string, std::string>> cases = {
            {"\tfi:B:C" + values(n - 10), "'fi' holds " + std::to_string(n - 10)},
            {"\tpw:B:S" + values(n + 1), "'pw' holds " + std::to_string(n + 1)},
            {"\tdq:Z:" + std::string(n - 1, 'I'), "'dq' holds " + std::to_string(n - 1)},
        };
        for (const auto& [tags, holds] : cases) {
            std::vector<BAM::BamRecord> chunk;
            chunk.push_back(Read("mv/5/ccs", ArrayRead(), "\tzm:i:5\trq:f:0.999"));
            chunk.push_back(Read("mv/6/ccs", bases, "\tzm:i:6\trq:f:0.999" + tags));
            EXPECT_THAT([&] { Run(std::move(chunk)); },
                        ::testing::ThrowsMessage<std::runtime_error>("[vkbam] BAM record ERROR: per-base tag " + holds +
                                                                     " values against " + std::to_string(n) +
                                                                     " bases:\n  read: mv/6/ccs\n  file: in.bam"))
                << tags.substr(0, 10);
        }
    }
}

// A ligation is an insert written as a segment read: the counts are those of the (dl, dr) pairs of
// the segment reads, and neither a failed insert nor the marker of two overlapping adapters counts.
TEST_F(SplitChunkTaskTest, LigationsCountTheSegmentReadsWritten)
{
    struct Case
    {
        const char* what;
        std::vector<AdapterLocation> locations;
        std::map<std::pair<int32_t, int32_t>, int32_t> ligations;
    };
    const std::vector<Case> cases = {
        {"an insert between adapters 0 and 1", {{0, RightOpen(10, 30)}, {1, RightOpen(330, 350)}}, {{{0, 1}, 1}}},
        {"the same, reverse complemented", {{1, RightOpen(10, 30)}, {0, RightOpen(330, 350)}}, {{{0, 1}, 1}}},
        {"overlapping adapters", {{0, RightOpen(10, 30)}, {1, RightOpen(25, 45)}}, {}},
        {"a failed insert between two copies of adapter 0", {{0, RightOpen(10, 30)}, {0, RightOpen(330, 350)}}, {}},
        {"an insert, then overlapping adapters",
         {{0, RightOpen(10, 30)}, {1, RightOpen(200, 220)}, {0, RightOpen(215, 235)}},
         {{{0, 1}, 1}}},
    };
    for (const Case& c : cases) {
        const FixedFinder finder{settings_.finder, c.locations};
        const DeconcatResult result = RunWith(finder, {Read("mv/3/ccs", Bases(400, 5), "\tzm:i:3\trq:f:0.999")});
        std::map<std::pair<int32_t, int32_t>, int32_t> written;
        for (const BAM::BamRecord& segment : result.segmentReads) {
            const int32_t left = segment.Raw().TagValue("dl").ToInt32();
            const int32_t right = segment.Raw().TagValue("dr").ToInt32();
            ++written[{std::min(left, right), std::max(left, right)}];
        }
        std::map<std::pair<int32_t, int32_t>, int32_t> counted;
        for (const auto& [pair, count] : result.statistics.ligationCounts) {
            if (count != 0) counted[pair] = count;
        }
        EXPECT_EQ(counted, c.ligations) << c.what;
        EXPECT_EQ(written, c.ligations) << c.what;
        EXPECT_EQ(result.statistics.segments, static_cast<int32_t>(result.segmentReads.size())) << c.what;
    }
}

TEST_F(SplitChunkTaskTest, AReadWithoutAFloatQualityFailsTheTask)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "[vkbam] BAM record ERROR: read has no read quality (rq tag):\n  read: mv/6/ccs\n  file: in.bam"},
        {"\trq:i:1",
         "[vkbam] BAM record ERROR: read quality (rq tag) is not a float:\n  read: mv/6/ccs\n  file: in.bam"},
    };
    for (const auto& [tags, message] : cases) {
        std::vector<BAM::BamRecord> chunk;
        chunk.push_back(Read("mv/5/ccs", ArrayRead(), "\tzm:i:5\trq:f:0.999"));
        chunk.push_back(Read("mv/6/ccs", ArrayRead(), "\tzm:i:6" + tags));
        EXPECT_THAT([&] { Run(std::move(chunk)); }, ::testing::ThrowsMessage<std::runtime_error>(message));
    }
}

// Every byte of the record and of its core, and its header.
void ExpectSameRecord(const BAM::BamRecord& actual, const BAM::BamRecord& expected)
{
    const bam1_t* a = actual.Raw().HtslibRecord();
    const bam1_t* e = expected.Raw().HtslibRecord();
    EXPECT_EQ((std::vector<int64_t>{a->core.pos, a->core.tid, a->core.bin, a->core.qual, a->core.l_extranul,
                                    a->core.flag, a->core.l_qname, a->core.n_cigar, a->core.l_qseq, a->core.mtid,
                                    a->core.mpos, a->core.isize}),
              (std::vector<int64_t>{e->core.pos, e->core.tid, e->core.bin, e->core.qual, e->core.l_extranul,
                                    e->core.flag, e->core.l_qname, e->core.n_cigar, e->core.l_qseq, e->core.mtid,
                                    e->core.mpos, e->core.isize}));
    EXPECT_EQ((std::string{reinterpret_cast<const char*>(a->data), static_cast<std::size_t>(a->l_data)}),
              (std::string{reinterpret_cast<const char*>(e->data), static_cast<std::size_t>(e->l_data)}));
    EXPECT_EQ(actual.Header().ToSam(), expected.Header().ToSam());
    EXPECT_EQ(actual.FetchBases(), expected.FetchBases());
}

// Segment reads cut into spent records (larger ones, with other names, tags and a header of
// their own) are the same, byte for byte, as those cut into fresh ones; the spent records are
// used up first.
TEST_F(SplitChunkTaskTest, SegmentReadsCutIntoSpentRecordsAreTheSameAsFreshOnes)
{
    const auto chunk = [&] {
        std::vector<BAM::BamRecord> reads;
        const std::string twoInserts = ArrayRead() + Bases(250, 4) + kAdapter0 + Bases(9, 5);
        reads.push_back(Read("mv/7/ccs", twoInserts, "\tzm:i:7\trq:f:0.999\tnp:i:12"));
        reads.push_back(
            Read("mv/8/1000_1362", ArrayRead(), "\tzm:i:8\trq:f:0.999\tqs:i:1000\tqe:i:1362", Sam::SubreadId()));
        return reads;
    };
    const DeconcatResult fresh = Run(chunk());
    ASSERT_GE(fresh.segmentReads.size(), 2U);

    const BAM::BamHeader otherHeader{Sam::HeaderText() + "@CO\tanother run\n"};
    RecordPool pieces{8};
    std::vector<BAM::BamRecord> spent;
    // One fewer than the pieces: the last is cut into a fresh record.
    for (std::size_t i = 0; i + 1 < fresh.segmentReads.size(); ++i) {
        BAM::BamRecord old =
            Sam::RecordFromSam(otherHeader, "old/" + std::to_string(i) + "/ccs/0_900\t16\t*\t0\t255\t*\t*\t0\t0\t" +
                                                Bases(900, 6) + "\t*\tdi:i:5\tds:Z:" + Bases(400, 7));
        // The pieces it held: this one's derived data must not reach the next record.
        EXPECT_EQ(old.FetchBases().size(), 900U);
        spent.push_back(std::move(old));
    }
    pieces.Give(spent);
    const DeconcatResult reused = RunWith(finder_, chunk(), &pieces);
    ASSERT_EQ(reused.segmentReads.size(), fresh.segmentReads.size());
    for (std::size_t i = 0; i < fresh.segmentReads.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSameRecord(reused.segmentReads[i], fresh.segmentReads[i]);
    }
    BAM::BamRecord left;
    EXPECT_FALSE(pieces.Take(left)) << "the spent records were not used";
}

// The pool keeps records up to its capacity, but not one whose buffer is more than twice what
// it holds: kept records would otherwise grow to the largest read of the run and stay so.
TEST(RecordPoolTest, KeepsRecordsUpToItsCapacityButNoOversizedBuffer)
{
    const BAM::BamHeader header{Sam::HeaderText()};
    const auto record = [&](std::size_t bases, std::size_t reserved) {
        BAM::BamRecord r =
            Sam::RecordFromSam(header, "mv/1/ccs\t4\t*\t0\t255\t*\t*\t0\t0\t" + std::string(bases, 'A') + "\t*");
        BAM::internal::ReserveRecordData(*r.Raw().HtslibRecord(), reserved);
        return r;
    };
    struct Case
    {
        std::size_t bases;
        std::size_t reserved;
        bool kept;
    };
    // 1,000 bases take 1,509 bytes with name and qualities, 10 bases 24; buffers grow to powers
    // of two.
    for (const Case& c : std::vector<Case>{{1000, 0, true},
                                           {1000, 2048, true},
                                           {1000, 2049, false},
                                           {1000, 1 << 20, false},
                                           {10, 0, true},
                                           {10, 64, false}}) {
        SCOPED_TRACE(std::to_string(c.bases) + " bases, " + std::to_string(c.reserved) + " reserved");
        RecordPool pool{4};
        std::vector<BAM::BamRecord> given;
        given.push_back(record(c.bases, c.reserved));
        pool.Give(given);
        EXPECT_TRUE(given.empty());
        BAM::BamRecord taken;
        EXPECT_EQ(pool.Take(taken), c.kept);
    }
    RecordPool pool{2};
    std::vector<BAM::BamRecord> given;
    for (int i = 0; i < 3; ++i) given.push_back(record(100, 0));
    pool.Give(given);
    BAM::BamRecord taken;
    EXPECT_TRUE(pool.Take(taken));
    EXPECT_TRUE(pool.Take(taken));
    EXPECT_FALSE(pool.Take(taken));
}

TEST(SplitStatisticsTest, AddingSumsEveryCount)
{
    SplitStatistics total;
    total.ligationCounts[{0, 2}] = 1;
    SplitStatistics part;
    part.reads = 2;
    part.segments = 3;
    part.fullArrays = 1;
    part.segmentLengthSum = 1000;
    part.arraySizeSum = 3;
    part.ligationCounts[{0, 2}] = 4;
    part.ligationCounts[{5, 6}] = 1;
    total += part;
    total += part;
    EXPECT_EQ((std::vector<int64_t>{total.reads, total.segments, total.fullArrays, total.segmentLengthSum,
                                    total.arraySizeSum}),
              (std::vector<int64_t>{4, 6, 2, 2000, 6}));
    EXPECT_EQ((total.ligationCounts.at({0, 2})), 9);
    EXPECT_EQ((total.ligationCounts.at({5, 6})), 2);
    EXPECT_EQ(total.ligationCounts.size(), 2U);
}

// Each record goes to the file of the list it is in, whatever its "di" says; each gets the SEGMENT
// read group; a record without a read group, or with one its header lacks, is a clear error.
TEST(SplitResultWriterTest, RecordsGoWhereTheResultSortedThem)
{
    const BAM::BamHeader input{Sam::HeaderText()};
    BAM::BamHeader output = input.DeepCopy();
    std::vector<BAM::ReadGroupRecord> groups = output.ReadGroups();
    for (auto& group : groups) group.ConvertToSegment();
    output.SetReadGroups(groups);
    const std::string segmentId = BAM::ReadGroupIdOf("mv", "SEGMENT");

    // SAM text would store small numbers in 8 bits: "di" is added with its type here.
    const auto record = [&](const std::string& hole, const std::string& tags, BAM::AuxTagValue di) {
        BAM::BamRecord r =
            Sam::RecordFromSam(input, "mv/" + hole + "/ccs\t4\t*\t0\t255\t*\t*\t0\t0\tACGT\t*\tzm:i:" + hole + tags);
        r.Raw().AddTag("di", di);
        return r;
    };
    const std::string rg = "\tRG:Z:" + Sam::CcsId();
    const TestSupport::TempDir dir;
    std::ostringstream rows;
    {
        DeconcatBamWriter writers{dir.File("main.bam"),
                                  dir.File("np.bam"),
                                  output,
                                  {.compression = 1, .index = 1},
                                  {.compression = 1, .index = 1}};
        RecordPool spentInputs{8};
        RecordPool pieces{8};
        SplitResultWriter writer{output, writers, rows, &spentInputs, &pieces};
        DeconcatResult result;
        result.segmentReads.push_back(record("1", rg + "\tqs:i:0\tqe:i:4", int32_t{0}));
        result.segmentReads.push_back(record("3", rg + "\tqs:i:0\tqe:i:4", int32_t{-1}));
        result.nonPassingReads.push_back(record("2", rg, int32_t{0}));
        result.readLengths.push_back({1, 4, 4, 1});
        result.statistics.reads = 3;
        result.statistics.ligationCounts[{0, 1}] = 2;
        const WrittenCount written = writer.Write(result);
        EXPECT_EQ(written.reads, 2);
        EXPECT_EQ(written.bases, 8);
        EXPECT_EQ(rows.str(), "1,4,4,1\n");
        // The writer sums the statistics of the results it wrote.
        EXPECT_EQ(writer.Statistics().reads, 3);
        EXPECT_EQ((writer.Statistics().ligationCounts.at({0, 1})), 2);
        // Written segment reads are kept to cut the next ones into; the non-passing read is not.
        BAM::BamRecord kept;
        EXPECT_TRUE(pieces.Take(kept));
        EXPECT_TRUE(pieces.Take(kept));
        EXPECT_FALSE(pieces.Take(kept));
        EXPECT_FALSE(spentInputs.Take(kept));

        DeconcatResult orphan;
        orphan.segmentReads.push_back(record("4", "", int32_t{0}));
        EXPECT_THAT([&] { writer.Write(orphan); },
                    ::testing::ThrowsMessage<std::runtime_error>(
                        "[vkbam] BAM record ERROR: read without a read group (RG tag) cannot be written as a segment "
                        "read:\n  read: mv/4/ccs"));
        DeconcatResult stranger;
        stranger.segmentReads.push_back(record("5", "\tRG:Z:0badcafe", int32_t{0}));
        EXPECT_THAT([&] { writer.Write(stranger); },
                    ::testing::ThrowsMessage<std::runtime_error>(
                        "[vkbam] BAM header ERROR: read group ID not found: 0badcafe\n  read: mv/5/ccs"));
        writers.main.Close();
        writers.nonPassing.Close();
    }
    std::vector<std::string> mainNames;
    for (const BAM::BamRecord& r : BAM::BamReader{dir.File("main.bam")}) {
        mainNames.push_back(r.Raw().Name());
        EXPECT_EQ(r.Raw().TagValue("RG").ToString(), segmentId);
    }
    EXPECT_EQ(mainNames, (std::vector<std::string>{"mv/1/ccs/0_4", "mv/3/ccs/0_4"}));
    std::vector<std::string> nonPassing;
    for (const BAM::BamRecord& r : BAM::BamReader{dir.File("np.bam")}) nonPassing.push_back(r.Raw().Name());
    ASSERT_EQ(nonPassing.size(), 1U);
    EXPECT_EQ(nonPassing[0].rfind("mv/2/ccs/", 0), 0U);
}

}  // namespace
}  // namespace Veskor::Deconcat
