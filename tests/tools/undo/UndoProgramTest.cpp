/*
 * End-to-end tests of the "undo" tool. MakeSplitFiles cuts simulated reads into segment reads, as
 * split would, and writes them beside a non-passing companion; both files are indexed. The tests
 * then run the program, either as a subprocess or through RunUndo in the same process. They check
 * that the output records give back the original reads with their bases, qualities, read groups
 * and per-base tags; that serial and parallel runs write the same bytes; and that bad or changed
 * inputs, descriptor limits and a full disk make the run exit with a clear error and leave no file
 * behind.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bam/io/BamReader.h"
#include "bam/io/IndexedBamWriter.h"
#include "bam/io/VkiRawData.h"
#include "core/cli/CommandLineParser.h"
#include "core/cli/Results.h"
#include "core/utility/Sanitizers.h"
#include "src/tools/TarnoInterface.h"
#include "src/tools/undo/UndoSettings.h"
#include "src/tools/undo/UndoWorkflow.h"
#include "tests/bam/io/bgzf/BgzfFiles.h"
#include "tests/bam/record/SimulatedRecords.h"
#include "tests/support/Command.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/Simulation.h"
#include "tests/tools/undo/SegmentFixture.h"

namespace Veskor::Deconcat {
namespace {

using BAM::AuxTagValue;
using BAM::BamRecord;
using UndoTest::Stretch;

namespace fs = std::filesystem;

// What split would have written for simulated reads: segment reads in "x.bam", and in
// "x.non_passing.bam" the whole reads of the records `failed` picks (by default every third
// record: one strand of a ZMW), tagged "di" -1. A failed read keeps its first segment read, as a
// read whose later piece failed does.
struct SplitFiles
{
    // folder must stay declared before directory, since directory's initializer reads
    // folder->Path(); swapping them would read an unset pointer. Holding the TempDir by pointer
    // keeps its directory where it is while a SplitFiles is returned by value.
    std::unique_ptr<TempDir> folder = std::make_unique<TempDir>();
    fs::path directory = folder->Path();
    std::string input;
    std::string nonPassing;
    BAM::test::SimulatedRecords reads;
    // Indexed like reads.records: false for a read whose segments went to the non-passing file.
    std::vector<bool> passed;  // per read
};

void WriteBam(const std::string& name, const BAM::BamHeader& header, const std::vector<BamRecord>& records)
{
    // Each file is written with its ".vki" index beside it. Several failure cases below remove,
    // replace or keep a stale copy of that index.
    BAM::IndexedBamWriter writer{name, header, {.compression = 1, .index = 1}};
    for (const BamRecord& record : records) writer.Write(record);
    writer.Close();
}

// The default options give kinetics and per-base tags. The default predicate fails records 1, 4,
// 7, and so on.
SplitFiles MakeSplitFiles(
    const std::string& options = "--kinetics --per-base-tags",
    const std::function<bool(std::size_t)>& failed = [](std::size_t i) { return i % 3 == 1; })
{
    SplitFiles files;
    files.input = (files.directory / "x.bam").string();
    files.nonPassing = (files.directory / "x.non_passing.bam").string();
    files.reads = BAM::test::Simulate(options);
    const UndoTest::SegmentHeader header = UndoTest::MakeSegmentHeader(files.reads.header);
    std::vector<BamRecord> segments;
    std::vector<BamRecord> nonPassing;
    for (std::size_t i = 0; i < files.reads.records.size(); ++i) {
        const BamRecord& read = files.reads.records[i];
        const int32_t n = read.Raw().SequenceLength();
        const bool passed = !failed(i);
        files.passed.push_back(passed);
        // The stretches cover the read end to end, alternating unkept and kept stretches. A read
        // of length n gives two kept stretches, [7,60) and [80,n-9), so the stretches stay in
        // order only if n is at least 89.
        const std::vector<Stretch> stretches{{0, 7, false, "RANDOM"},
                                             {7, 60, true},
                                             {60, 80, false, "1"},
                                             {80, n - 9, true},
                                             {n - 9, n, false, "RANDOM"}};
        std::vector<BamRecord> cut = UndoTest::CutIntoSegments(read, header, stretches);
        if (!passed) {
            // A failed read keeps only its first segment read in x.bam, and its whole read goes to
            // the companion.
            cut.resize(1);
            nonPassing.push_back(UndoTest::NonPassingCopy(read, header));
        }
        for (BamRecord& segment : cut) segments.push_back(std::move(segment));
    }
    // Both files get the segment header, even when the companion is empty, so their read groups
    // and split program line agree.
    WriteBam(files.input, header.header, segments);
    WriteBam(files.nonPassing, header.header, nonPassing);
    return files;
}

// One record object is reused for each read and copied into the vector.
std::vector<BamRecord> ReadAll(const std::string& name)
{
    std::vector<BamRecord> records;
    BAM::BamReader reader{name};
    BamRecord record;
    while (reader.GetNext(record)) records.push_back(record);
    return records;
}

// Takes the variable-length data of the htslib record (name, CIGAR, bases, qualities and tags), so
// that two records can be compared byte for byte. The fixed core fields are not included.
std::string Bytes(const BamRecord& record)
{
    const bam1_t* b = record.Raw().HtslibRecord();
    return std::string{reinterpret_cast<const char*>(b->data), static_cast<std::size_t>(b->l_data)};
}

// The files a run left in the directory, other than the inputs.
std::vector<std::string> Leftovers(const SplitFiles& files)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator{files.directory}) {
        const std::string name = entry.path().filename().string();
        // rfind from position 0 is a starts-with test: files named "x." are the inputs and their
        // indexes, and everything else counts as left by the run.
        if (name.rfind("x.", 0) != 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UndoProgram, PassingStrandsAreStitchedAndNonPassingOnesCopied)
{
    const SplitFiles files = MakeSplitFiles();
    const std::string output = (files.directory / "out.bam").string();
    const ProgramRun run = RunTarno({"undo", "-j", "2", files.input, output});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(output + ".vki"));

    // The output holds every passing read in input order, followed by every non-passing read in
    // input order.
    std::vector<const BamRecord*> expected;
    for (std::size_t i = 0; i < files.reads.records.size(); ++i)
        if (files.passed[i]) expected.push_back(&files.reads.records[i]);
    for (std::size_t i = 0; i < files.reads.records.size(); ++i)
        if (!files.passed[i]) expected.push_back(&files.reads.records[i]);

    const std::vector<BamRecord> records = ReadAll(output);
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const BamRecord& read = *expected[i];
        const BamRecord& record = records[i];
        SCOPED_TRACE(read.Raw().Name());
        EXPECT_EQ(record.Raw().Name(), read.Raw().Name());
        EXPECT_EQ(record.FetchBases(), read.FetchBases());
        EXPECT_EQ(record.FetchQualities(), read.FetchQualities());
        EXPECT_EQ(record.Raw().TagValue("RG"), read.Raw().TagValue("RG"));
        for (const std::string& tag : UndoTest::kPerBaseTags)
            EXPECT_EQ(record.Raw().TagValue(tag), read.Raw().TagValue(tag)) << tag;
        // Tags that describe segments must not remain on a restored read.
        for (const char* tag : {"di", "ds", "qs", "qe"}) EXPECT_FALSE(record.Raw().HasTag(tag)) << tag;
    }

    const BAM::BamHeader header = BAM::BamReader{output}.Header();
    std::vector<std::string> ids;
    for (const auto& readGroup : header.ReadGroups()) ids.push_back(readGroup.Id());
    std::vector<std::string> inputIds;
    for (const auto& readGroup : files.reads.header.ReadGroups()) inputIds.push_back(readGroup.Id());
    EXPECT_EQ(ids, inputIds);
    bool program = false;
    for (const auto& line : header.Programs())
        if (line.Id() == "tarno-undo") program = line.CommandLine().rfind("tarno ", 0) == 0;
    EXPECT_TRUE(program);
}

TEST(UndoProgram, SerialAndParallelRunsWithAnyChunkSizeWriteTheSameRecords)
{
    // Frame-coded kinetics and no qualities: a different tag layout from the default, compared
    // byte for byte.
    const SplitFiles files = MakeSplitFiles("--kinetics --kinetics-codec Frames --no-qualities");
    const auto runTo = [&files](const std::string& name, std::vector<std::string> options) {
        const std::string output = (files.directory / name).string();
        std::vector<std::string> arguments{"undo"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(files.input);
        arguments.push_back(output);
        const ProgramRun run = RunTarno(arguments);
        EXPECT_EQ(run.exitCode, 0) << name << ": " << run.err;
        std::vector<std::string> bytes;
        for (const BamRecord& record : ReadAll(output)) bytes.push_back(Bytes(record));
        return bytes;
    };
    const auto serial = runTo("serial.bam", {"--serial"});
    EXPECT_EQ(serial.size(), files.reads.records.size());
    // Chunk sizes of 0 and below are accepted too, and must still write exactly what the serial
    // run wrote.
    for (const std::string chunk : {"1", "2", "5", "0", "-1", "-5"}) {
        EXPECT_EQ(runTo("parallel" + chunk + ".bam", {"-j", "3", "--chunk-size", chunk}), serial) << chunk;
    }
}

// Every block after the header's: what two runs of one input must write alike byte for byte.
std::vector<std::string> MembersPastTheHeader(const std::string& name)
{
    const std::string file = ReadFile(name);
    std::vector<std::string> members;
    for (const BAM::test::Member& member : BAM::test::Members(file)) {
        // The member at offset 0 holds the header, which differs between runs because of the
        // command line.
        if (member.offset > 0) members.emplace_back(member.deflate);
    }
    return members;
}

// Eight workers that each take one ZMW at a time, with as many compressing threads, against a
// serial run: past the header, whose command line differs, the file is the same byte for byte,
// whichever thread compressed which block.
TEST(UndoProgram, ParallelRunsWriteTheBytesOfASerialRunPastTheHeader)
{
    const SplitFiles files = MakeSplitFiles("--reads 60 --insert-max-len 1500 --per-base-tags --kinetics");
    const std::string serial = (files.directory / "serial.bam").string();
    const ProgramRun first = RunTarno({"undo", "--serial", files.input, serial});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::vector<std::string> expected = MembersPastTheHeader(serial);
    ASSERT_GT(expected.size(), 8U) << "too few blocks to share among the threads";
    // Two parallel runs, since a different thread schedule in each may hand the blocks to
    // different threads.
    for (int run = 0; run < 2; ++run) {
        const std::string output = (files.directory / ("parallel" + std::to_string(run) + ".bam")).string();
        const ProgramRun parallel = RunTarno({"undo", "-j", "8", "--chunk-size", "1", files.input, output});
        ASSERT_EQ(parallel.exitCode, 0) << parallel.err;
        EXPECT_EQ(MembersPastTheHeader(output), expected) << run;
    }
}

// Two movies in one file that share hole numbers: their reads of one ZMW come as one group, and
// each is stitched on its own.
TEST(UndoProgram, ReadsOfTwoMoviesWithOneHoleNumberStayApart)
{
    const auto first = BAM::test::Simulate("--movie ma --per-base-tags");
    const auto second = BAM::test::Simulate("--movie mb --per-base-tags");
    // Both movies' read groups in one header, so the interleaved records below can name either.
    const BAM::BamHeader input = UndoTest::JoinedHeader(first.header, second.header);
    const UndoTest::SegmentHeader header = UndoTest::MakeSegmentHeader(input);

    // Reads of one hole number next to each other, as the index orders them.
    std::vector<const BamRecord*> reads;
    for (std::size_t i = 0; i < first.records.size(); ++i) {
        reads.push_back(&first.records[i]);
        reads.push_back(&second.records[i]);
    }
    std::vector<BamRecord> segments;
    for (const BamRecord* read : reads) {
        const int32_t n = read->Raw().SequenceLength();
        BamRecord copy = *read;
        // Each record is set to the joined header before cutting, so that its read group resolves
        // in the file both movies share.
        copy.SetHeader(input);
        for (BamRecord& segment : UndoTest::CutIntoSegments(
                 copy, header, {{0, 3, false}, {3, 30, true}, {30, 40, false}, {40, n - 2, true}, {n - 2, n, false}}))
            segments.push_back(std::move(segment));
    }
    const TempDir folder;
    WriteBam(folder.File("x.bam"), header.header, segments);
    // An empty companion: every read passes here.
    WriteBam(folder.File("x.non_passing.bam"), header.header, {});
    const ProgramRun run = RunTarno({"undo", "-j", "2", folder.File("x.bam"), folder.File("out.bam")});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::vector<BamRecord> records = ReadAll(folder.File("out.bam"));
    // The output keeps the interleaved order, one record per movie per hole number, which shows
    // the two movies were not merged into one read.
    ASSERT_EQ(records.size(), reads.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].Raw().Name(), reads[i]->Raw().Name());
        EXPECT_EQ(records[i].FetchBases(), reads[i]->FetchBases()) << reads[i]->Raw().Name();
    }
}

// The name, bases and read group of every record of a file, sorted.
std::vector<std::string> ReadsOf(const std::vector<BamRecord>& records)
{
    // Sorting makes the comparison independent of the order in which ZMWs come back.
    std::vector<std::string> reads;
    for (const BamRecord& record : records)
        reads.push_back(record.Raw().Name() + " " + record.FetchBases() + " " + record.Raw().TagValue("RG").ToString());
    std::sort(reads.begin(), reads.end());
    return reads;
}

// By-strand reads whose two strands share one read group (the strand is in the name): one strand
// or both may not pass, and the ZMWs of either file may come in any order.
TEST(UndoProgram, StrandsThatShareAReadGroupComeBackEachOnItsOwn)
{
    struct Case
    {
        std::string what;
        // Records alternate forward and reverse: 2k and 2k + 1 are the strands of ZMW k.
        std::function<bool(std::size_t)> failed;
        bool inputReversed;
        bool companionReversed;
    };
    // oneStrand fails records 1, 5, 9, and so on: the reverse strand of ZMWs 0, 2, 4, and so on.
    // bothStrands also fails record 8, so ZMW 4 loses both strands.
    const auto oneStrand = [](std::size_t i) { return i % 4 == 1; };
    const auto bothStrands = [](std::size_t i) { return i % 4 == 1 || i == 8 || i == 9; };
    const std::vector<Case> cases{{"one strand of some ZMWs failed", oneStrand, false, false},
                                  {"both strands of a ZMW failed", bothStrands, false, false},
                                  {"the ZMWs in reverse order", oneStrand, true, false},
                                  {"the non-passing ZMWs in reverse order", bothStrands, false, true}};
    const auto reverse = [](const std::string& name) {
        std::vector<BamRecord> records = ReadAll(name);
        std::reverse(records.begin(), records.end());
        // All records share one header, so the first one's header serves for the whole rewritten
        // file.
        WriteBam(name, records.front().Header(), records);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SplitFiles files = MakeSplitFiles("--per-base-tags --strands-in-one-read-group", c.failed);
        // The case depends on both strands sharing one read group, as the simulator's option is
        // meant to give.
        ASSERT_EQ(files.reads.header.ReadGroups().size(), 1U);
        if (c.inputReversed) reverse(files.input);
        if (c.companionReversed) reverse(files.nonPassing);
        const std::string output = (files.directory / "out.bam").string();
        const ProgramRun run = RunTarno({"undo", "-j", "2", files.input, output});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The output is read only after a clean exit, since a failed run leaves no output to open.
        if (run.exitCode == 0) {
            EXPECT_EQ(ReadsOf(ReadAll(output)), ReadsOf(files.reads.records));
        }
    }
}

// A companion written by another split run is refused by its run id, whatever else differs, before
// its read groups are compared: a companion from another run of the same command, the adapters
// edited between them (the same read groups, so only the run ids and program lines tell), and one
// from a split of other reads under another movie name (read groups that differ too).
TEST(UndoProgram, ACompanionOfAnotherSplitRunIsRefusedByItsRunId)
{
    const TestSupport::SimulatedReads reads{
        "--seed 3 --reads 40 --adapters 4 --insert-min-len 150 --insert-max-len 300 --drop-internal-fraction 0.3"};
    const TestSupport::SimulatedReads otherReads{
        "--seed 4 --reads 30 --adapters 4 --insert-min-len 150 "
        "--insert-max-len 300 --drop-internal-fraction 0.3 --movie other"};
    // Returns the description of the split program line. The fallback text can never equal a real
    // run id, so a file without the line never matches.
    const auto runId = [](const std::string& bam) {
        for (const auto& program : BAM::BamReader{bam}.Header().Programs())
            if (program.Id() == "tarno-split") return program.Description();
        return std::string{"no tarno-split program line"};
    };
    const auto readGroups = [](const std::string& bam) {
        std::vector<std::string> ids;
        for (const auto& readGroup : BAM::BamReader{bam}.Header().ReadGroups()) ids.push_back(readGroup.Id());
        return ids;
    };
    struct Case
    {
        std::string what;
        bool sameReadGroups;
        // Writes, with the command line `split` gives, the other run's companion over the first's.
        std::function<void(const std::string& adapters, std::vector<std::string> split)> otherRun;
    };
    const std::vector<Case> cases{
        {"another run of the same command on the same reads", true,
         [](const std::string& adapters, const std::vector<std::string>& split) {
             // The last adapter dropped.
             std::string text = ReadFile(adapters);
             // Erases from the last '>' to the end: the last FASTA entry is dropped, which changes
             // the adapters but not the read groups.
             text.erase(text.rfind('>'));
             std::ofstream{adapters, std::ios::trunc} << text;
             ASSERT_EQ(RunTarno(split).exitCode, 0);
         }},
        {"a run on other reads", false,
         [&otherReads](const std::string& adapters, std::vector<std::string> split) {
             fs::copy_file(otherReads.AdaptersFasta(), adapters, fs::copy_options::overwrite_existing);
             // Index 1 of the split command is its input BAM, swapped here for the other reads.
             split[1] = otherReads.Bam();
             ASSERT_EQ(RunTarno(split).exitCode, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir folder;
        const TempDir firstRun;
        const std::string adapters = folder.File("a.fasta");
        const std::string segments = folder.File("seg.bam");
        const std::string nonPassing = folder.File("seg.non_passing.bam");
        fs::copy_file(reads.AdaptersFasta(), adapters);
        const std::vector<std::string> split{"split", reads.Bam(), adapters, segments};
        ASSERT_EQ(RunTarno(split).exitCode, 0);
        const std::string firstId = runId(segments);
        // The run id must have the layout of a version-4 UUID.
        EXPECT_THAT(firstId, ::testing::MatchesRegex("run-id=[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                                     "[0-9a-f]{12}"));
        EXPECT_EQ(runId(nonPassing), firstId);
        // The first run's segment file and its index are moved aside, so that the second split
        // overwrites only the companion's pair and cannot clobber them.
        for (const std::string& name : {segments, segments + ".vki"})
            fs::rename(name, firstRun.File(fs::path{name}.filename().string()));
        ASSERT_NO_FATAL_FAILURE(c.otherRun(adapters, split));
        EXPECT_NE(runId(nonPassing), firstId);
        // The first run's segment file is put back, so that it now sits beside a companion from
        // the second run.
        for (const std::string& name : {segments, segments + ".vki"})
            fs::copy_file(firstRun.File(fs::path{name}.filename().string()), name,
                          fs::copy_options::overwrite_existing);
        // Checks that the read groups alone tell the runs apart only in the other-reads case. The
        // refusal must still name the run ids in both cases.
        EXPECT_EQ(readGroups(nonPassing) == readGroups(segments), c.sameReadGroups);

        // The folder is snapshotted before undo, so any file the failed run created or left would
        // show up as a difference.
        const auto before = TestSupport::FolderContents(folder.Path());
        const std::string output = folder.File("out.bam");
        const ProgramRun run = RunTarno({"undo", segments, output});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("input and its non-passing companion come from different split runs (their split run "
                               "ids differ):\n  file: " +
                               segments + "\n  file: " + nonPassing),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(TestSupport::FolderContents(folder.Path()), before);
    }
}

TEST(UndoProgram, FailuresExitWithAClearErrorAndLeaveNoOutput)
{
    struct Case
    {
        std::string what;
        // Changes the inputs; returns the output name to use.
        std::function<std::string(const SplitFiles&)> prepare;
        std::string message;
    };
    const auto out = [](const SplitFiles& files) { return (files.directory / "out.bam").string(); };
    // The input written as `records` under `header`, then again with the same records once more
    // after them, beside the index of the first: a file that goes on after its index's last row.
    const auto longerThanIndex = [&](const SplitFiles& files, std::vector<BamRecord> records,
                                     const BAM::BamHeader& header) {
        WriteBam(files.input, header, records);
        // The index of the first, shorter file is saved, then put back beside the doubled file.
        const std::string index = ReadFile(files.input + ".vki");
        const std::size_t count = records.size();
        // The count is taken first, so that appending does not change the loop bound.
        for (std::size_t i = 0; i < count; ++i) records.push_back(records[i]);
        WriteBam(files.input, header, records);
        TestSupport::WriteFile(files.input + ".vki", index);
        return out(files);
    };
    // The input with each record's name changed by `rename`.
    const auto renamed = [&](const SplitFiles& files, const std::function<std::string(std::string)>& rename) {
        std::vector<BamRecord> records = ReadAll(files.input);
        for (BamRecord& record : records) record.Raw().SetName(rename(record.Raw().Name()));
        // The records keep their original header, since only their names change.
        WriteBam(files.input, records.front().Header(), records);
        return out(files);
    };
    const std::string longer = "index does not match BAM file: the file holds records after the last row of its index";
    const std::string renamedReadGroups =
        "input and its non-passing companion have different read groups (a merge or reheader may have renamed "
        "them):\n  file: ";
    const std::vector<Case> cases{
        {"no non-passing companion",
         [&](const SplitFiles& files) {
             fs::remove(files.nonPassing);
             return out(files);
         },
         "Non-passing input is missing:\n  file: "},
        // Not missing: what keeps it from being looked up is the error.
        {"a non-passing companion that is a link to itself",
         [&](const SplitFiles& files) {
             fs::remove(files.nonPassing);
             // A relative link to its own file name resolves to itself, so looking it up fails
             // even though a file entry is present.
             fs::create_symlink(fs::path{files.nonPassing}.filename(), files.nonPassing);
             return out(files);
         },
         "Non-passing input cannot be looked up:\n  file: "},
        {"no input index",
         [&](const SplitFiles& files) {
             fs::remove(files.input + ".vki");
             return out(files);
         },
         ".vki"},
        {"no non-passing index",
         [&](const SplitFiles& files) {
             fs::remove(files.nonPassing + ".vki");
             return out(files);
         },
         "non_passing.bam.vki"},
        {"input not written by split",
         [&](const SplitFiles& files) {
             WriteBam(files.input, files.reads.header, files.reads.records);
             return out(files);
         },
         "input was not written by tarno split (its header has no tarno-split program line):\n  file: "},
        {"input with split's program line but no SEGMENT read groups",
         [&](const SplitFiles& files) {
             // The header is deep-copied so that the simulated reads' own header is left
             // unchanged.
             BAM::BamHeader header = files.reads.header.DeepCopy();
             header.AddProgram(
                 BAM::ProgramRecord{}.SetId("tarno-split").SetCommandLine("tarno split in.bam a.fa x.bam"));
             WriteBam(files.input, header, files.reads.records);
             // An empty companion with the same header, so the only fault left is the missing
             // SEGMENT read groups.
             WriteBam(files.nonPassing, header, {});
             return out(files);
         },
         "cannot revert from SEGMENT without a SOURCE read type"},
        {"a non-passing companion of another split run",
         [&](const SplitFiles& files) {
             std::vector<BamRecord> records = ReadAll(files.nonPassing);
             // The companion keeps its records but gains a second split program line with another
             // command line.
             BAM::BamHeader header = BAM::BamReader{files.nonPassing}.Header().DeepCopy();
             header.AddProgram(
                 BAM::ProgramRecord{}.SetId("tarno-split").SetCommandLine("tarno split b.bam a.fa x.bam"));
             WriteBam(files.nonPassing, header, records);
             return out(files);
         },
         "input and its non-passing companion come from different split runs (their tarno-split program lines "
         "differ):\n  file: "},
        {"a non-passing companion with other read groups",
         [&](const SplitFiles& files) {
             BAM::BamHeader header = BAM::BamReader{files.nonPassing}.Header().DeepCopy();
             const auto other = BAM::test::Simulate("--movie other");
             for (const auto& readGroup : UndoTest::MakeSegmentHeader(other.header).header.ReadGroups())
                 header.AddReadGroup(readGroup);
             WriteBam(files.nonPassing, header, {});
             return out(files);
         },
         renamedReadGroups},
        {"a non-passing companion whose first read group matches and a later one differs",
         [&](const SplitFiles& files) {
             BAM::BamHeader header = BAM::BamReader{files.nonPassing}.Header().DeepCopy();
             std::vector<BAM::ReadGroupRecord> readGroups = header.ReadGroups();
             // Only the last read group's id changes, so a check that looked at the first read
             // group alone would pass.
             readGroups.back().SetId("ffffffff");
             header.SetReadGroups(readGroups);
             WriteBam(files.nonPassing, header, {});
             return out(files);
         },
         renamedReadGroups},
        // As samtools merge without -c -p writes two halves of one input: the second half's read
        // groups join the header under new ids, and its records take them.
        {"an input merged from its halves, its read groups renamed",
         [&](const SplitFiles& files) {
             std::vector<BamRecord> records = ReadAll(files.input);
             BAM::BamHeader header = records.front().Header().DeepCopy();
             const std::string suffix = "-5E3A91C0";
             // Every existing read group is added again under a new id; the loop iterates over a
             // copy of the list, not the header being changed.
             for (BAM::ReadGroupRecord readGroup : header.ReadGroups()) {
                 readGroup.SetId(readGroup.Id() + suffix);
                 header.AddReadGroup(readGroup);
             }
             for (std::size_t i = 0; i < records.size(); ++i) {
                 records[i].SetHeader(header);
                 BAM::RawBamRecord& raw = records[i].Raw();
                 // Records from the middle onward take the renamed ids, as the second half of a
                 // merge would.
                 if (i >= records.size() / 2) raw.EditTag("RG", AuxTagValue{raw.TagValue("RG").ToString() + suffix});
             }
             WriteBam(files.input, header, records);
             return out(files);
         },
         renamedReadGroups},
        {"a corrupt payload",
         [&](const SplitFiles& files) {
             std::vector<BamRecord> records = ReadAll(files.input);
             // The fourth record's "ds" is replaced with bytes that the decoder rejects.
             records[3].Raw().EditTag("ds", AuxTagValue{std::vector<uint8_t>{0x82, 0xa4}});
             WriteBam(files.input, records.front().Header(), records);
             return out(files);
         },
         "could not decode segment read's supplemental tag (ds)"},
        {"output is the input", [&](const SplitFiles& files) { return files.input; },
         "output is the same file as an input"},
        {"output is the non-passing file through a link",
         [&](const SplitFiles& files) {
             fs::create_symlink(files.nonPassing, files.directory / "link.bam");
             return (files.directory / "link.bam").string();
         },
         "output is the same file as an input"},
        {"input without its end-of-file block",
         [&](const SplitFiles& files) {
             // Cuts the final 28 bytes, the size of the BGZF end-of-file block, leaving every
             // record intact.
             fs::resize_file(files.input, fs::file_size(files.input) - 28);
             return out(files);
         },
         "missing end-of-file block"},
        {"input longer than its index",
         [&](const SplitFiles& files) {
             const std::vector<BamRecord> records = ReadAll(files.input);
             return longerThanIndex(files, records, records.front().Header());
         },
         longer},
        {"input out of order and longer than its index",
         [&](const SplitFiles& files) {
             std::vector<BamRecord> records = ReadAll(files.input);
             std::reverse(records.begin(), records.end());
             return longerThanIndex(files, records, records.front().Header());
         },
         longer},
        {"input sorted by coordinate and longer than its index",
         [&](const SplitFiles& files) {
             const std::vector<BamRecord> records = ReadAll(files.input);
             BAM::BamHeader header = records.front().Header().DeepCopy();
             header.SetSortOrder("coordinate");
             return longerThanIndex(files, records, header);
         },
         longer},
        {"the segment reads of a ZMW apart",
         [&](const SplitFiles& files) {
             std::vector<BamRecord> records = ReadAll(files.input);
             // The first segment record moves to the end of the file, which separates it from the
             // other segment reads of ZMW 0.
             std::rotate(records.begin(), records.begin() + 1, records.end());
             WriteBam(files.input, records.front().Header(), records);
             return out(files);
         },
         "the segment reads of ZMW 0 are not together in the input, as split writes them"},
        {"the strands in the read groups alone",
         [&](const SplitFiles& files) {
             return renamed(files, [](std::string name) {
                 for (const char* strand : {"/fwd/", "/rev/"})
                     if (const auto at = name.find(strand); at != std::string::npos) name.erase(at, 4);
                 return name;
             });
         },
         "overlap: their read groups are of two strands, but their names carry no strand"},
        {"output named as a dataset XML",
         [&](const SplitFiles& files) { return (files.directory / "back.xml").string(); },
         "undo reads and writes BAM only, no dataset XML: give an output name that does not end in \".xml\":\n  "
         "file: "},
        {"output named as a dataset XML in capitals",
         [&](const SplitFiles& files) { return (files.directory / "back.XML").string(); },
         "undo reads and writes BAM only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two movies, so the read-group checks see more than one read group per file.
        const SplitFiles files = MakeSplitFiles("--per-base-tags --movie ma --movie mb");
        const std::string output = c.prepare(files);
        // The snapshot is taken after prepare, so files prepare made (such as link.bam) are not
        // counted against the run.
        const auto before = Leftovers(files);
        const ProgramRun run = RunTarno({"undo", "-j", "2", files.input, output});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(Leftovers(files), before);
    }
}

// A split that commits over undo's inputs while undo reads them, or a companion rewritten in place
// at its size with its modification time set back: the run fails naming the file it finds changed,
// whichever way it reads the ZMWs, and writes nothing; it never gives back reads of both files
// mixed, nor calls the changed file damaged.
TEST(UndoProgram, InputsReplacedWhileUndoRunsAreRefused)
{
    const auto program = MakeMultiToolInterface();
    // Moves all four files of the second split over the first, so that both inputs change
    // together.
    const auto replaced = [](const SplitFiles& files, const SplitFiles& other) {
        for (const char* name : {"x.bam", "x.bam.vki", "x.non_passing.bam", "x.non_passing.bam.vki"})
            fs::rename(other.directory / name, files.directory / name);
    };
    const auto rewrittenInPlace = [](const SplitFiles& files, const SplitFiles&) {
        struct stat status
        {};
        ASSERT_EQ(::stat(files.nonPassing.c_str(), &status), 0);
        std::string bytes = ReadFile(files.nonPassing);
        // The second half of the companion is zeroed in place. Opening with in|out does not
        // truncate, so the size stays the same.
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2), bytes.end(), '\0');
        std::fstream{files.nonPassing, std::ios::in | std::ios::out | std::ios::binary} << bytes;
        // Sets back the access and modification times taken before the write, so that neither size
        // nor time shows the change.
        const timespec times[2] = {status.st_atim, status.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, files.nonPassing.c_str(), times, 0), 0);
    };
    for (const auto& row :
         std::vector<std::pair<std::string, std::function<void(const SplitFiles&, const SplitFiles&)>>>{
             {"replaced", replaced}, {"rewritten in place", rewrittenInPlace}}) {
        // Named, not bound: clang 14 cannot capture a structured binding in a lambda.
        const std::string& what = row.first;
        const auto& change = row.second;
        for (const bool inStep : {true, false}) {
            SCOPED_TRACE(what + (inStep ? ", read in step" : ", read ahead"));
            const SplitFiles files = MakeSplitFiles();
            // The same reads split again, other reads failing: the same read groups.
            const SplitFiles other =
                MakeSplitFiles("--kinetics --per-base-tags", [](std::size_t i) { return i % 3 == 2; });
            if (!inStep) {
                std::vector<BamRecord> segments = ReadAll(files.input);
                // Reversed segments do not arrive as a ZMW at a time, so the run must read ahead
                // through the index instead of in step.
                std::reverse(segments.begin(), segments.end());
                WriteBam(files.input, segments.front().Header(), segments);
            }
            const std::string output = (files.directory / "out.bam").string();
            const UndoSettings settings{CLI_v2::internal::CommandLineParser{program.FindTool("undo")->interface}.Parse(
                {"undo", "-j", "2", files.input, output})};
            std::string error = "no error";
            try {
                // The callback makes the change while the run is under way; the expected error
                // must name the companion.
                RunUndo(settings, 0, [&] { change(files, other); });
            } catch (const std::runtime_error& e) {
                error = e.what();
            }
            EXPECT_EQ(error,
                      "[vkcore] input file ERROR: input was replaced or changed while this run read it:\n  file: " +
                          files.nonPassing);
            // The error must leave nothing behind: no partial output and no index.
            EXPECT_TRUE(Leftovers(files).empty());
        }
    }
}

// Under a limit on open files every opening may be the one that fails, of a BAM file or an index,
// for the first time or again: the error gives the system's reason, not damage or nothing.
TEST(UndoProgram, UnderADescriptorLimitTheErrorGivesTheSystemsReason)
{
#if defined(TARNO_ADDRESS_SANITIZER)
    // The sanitizers' own checks need descriptors: without one free, UndefinedBehaviorSanitizer
    // cannot look at memory and reports every virtual call as one on no object.
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#endif
    const SplitFiles files = MakeSplitFiles("--kinetics --per-base-tags");
    const std::string output = (files.directory / "out.bam").string();
    std::set<std::string> failures;
    bool finished = false;
    // Raises the limit one descriptor at a time, from 4 to 32, so that each opening in turn
    // becomes the one that fails, and stops at the first clean run.
    for (std::uint64_t limit = 4; limit <= 32 && !finished; ++limit) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        TestSupport::ProcessOptions options;
        options.descriptorLimit = limit;
        TestSupport::Process undo{{TestSupport::BinPath("tarno"), "undo", "-j", "1", files.input, output}, options};
        const TestSupport::ProcessResult run = undo.Wait();
        // Below what the loader needs beside the descriptors the test runner passes on.
        if (run.exitCode == 127 && run.output.find("error while loading shared libraries") != std::string::npos)
            continue;
        ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.output;
        finished = run.exitCode == 0;
        if (finished) break;
        EXPECT_THAT(run.output, ::testing::HasSubstr("reason: Too many open files"));
        EXPECT_EQ(run.output.find("corrupt"), std::string::npos) << run.output;
        const std::size_t error = run.output.find("ERROR: [");
        ASSERT_NE(error, std::string::npos) << run.output;
        // Keeps the text from "ERROR: [" up to the next colon after the tag, as in "ERROR: [vkbam]
        // BAM reader ERROR", so that errors from different openings are grouped by kind.
        failures.insert(run.output.substr(error, run.output.find(':', error + 8) - error));
        EXPECT_TRUE(Leftovers(files).empty());
    }
    // Some limit up to 32 must let the run succeed; otherwise the failures may have a cause other
    // than descriptors.
    EXPECT_TRUE(finished);
    // A BAM file and an index each failed to open at some limit.
    EXPECT_THAT(failures,
                ::testing::IsSupersetOf({"ERROR: [vkbam] BAM reader ERROR", "ERROR: [vkbam] VKI index I/O ERROR"}));
}

TEST(UndoProgram, AFullDiskFailsAndRemovesWhatTheRunWrote)
{
    const SplitFiles files = MakeSplitFiles("--kinetics --per-base-tags");
    const std::string output = (files.directory / "out.bam").string();
    // Writes beyond 8 KB fail as on a full disk (the signal that would end the process is ignored).
    const ProgramRun run =
        Veskor::TestSupport::RunShell("trap '' XFSZ; ulimit -f 16; '" + Veskor::TestSupport::BinPath("tarno") +
                                      "' undo '" + files.input + "' '" + output + "'");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("ERROR"), std::string::npos) << run.err;
    // Both the partial output and its index must be removed when writing fails.
    EXPECT_TRUE(Leftovers(files).empty());
}

}  // namespace
}  // namespace Veskor::Deconcat
