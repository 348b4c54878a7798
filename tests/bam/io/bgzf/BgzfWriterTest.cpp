#include "bam/io/BgzfWriter.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bam/io/BgzfBlockCompressor.h"
#include "bam/io/IndexExceptions.h"
#include "tests/bam/io/TestFiles.h"
#include "tests/bam/io/bgzf/BgzfFiles.h"
#include "tests/support/ExpectError.h"
#include "tests/support/Files.h"

namespace Veskor::BAM {
namespace {

using TestSupport::ErrorMessageOf;

using test::Descriptor;
using test::RandomBytes;
using test::RecordLike;

constexpr int kCreate = O_WRONLY | O_CREAT | O_TRUNC;

// The records' sizes: mostly small, some filling a block exactly or passing it, one spanning
// several blocks.
std::vector<std::size_t> RecordSizes(std::mt19937& random)
{
    std::vector<std::size_t> sizes;
    std::uniform_int_distribution<std::size_t> small{0, 3000};
    for (int i = 0; i < 400; ++i) sizes.push_back(small(random));
    for (const std::size_t size : {kBgzfBlockSize, kBgzfBlockSize + 1, std::size_t{200000}, std::size_t{36}}) {
        sizes.insert(sizes.begin() + static_cast<std::ptrdiff_t>(random() % sizes.size()), size);
    }
    return sizes;
}

class BgzfWriterTest : public test::TempDirTest
{
protected:
    // Writes the records through the writer; returns the virtual offsets it reported.
    std::vector<std::uint64_t> WriteRecords(const std::vector<std::string>& records, std::size_t threads)
    {
        std::vector<std::uint64_t> offsets;
        const Descriptor out{Path("out.bgzf"), kCreate};
        BgzfWriter writer{out.Fd(), Path("out.bgzf"), threads,
                          [&](std::uint64_t offset) { offsets.push_back(offset); }};
        for (const std::string& record : records) writer.WriteRecord(record);
        writer.Close();
        return offsets;
    }

    // htslib reads the whole stream back, and each record at its reported offset, which lies
    // at a member's start.
    void ExpectReadBack(const std::vector<std::string>& records, const std::vector<std::uint64_t>& offsets)
    {
        std::string stream;
        for (const std::string& record : records) stream += record;
        const std::string read = test::Decompress(Path("out.bgzf"));
        EXPECT_TRUE(read == stream) << "read " << read.size() << " bytes of " << stream.size();

        const std::string file = TestSupport::ReadFile(Path("out.bgzf"));
        ASSERT_TRUE(file.ends_with(kBgzfEndOfFile));
        std::vector<std::uint64_t> starts;
        for (const test::Member& member : test::Members(file)) {
            EXPECT_LE(member.length, kBgzfBlockSize);
            starts.push_back(member.offset);
        }
        ASSERT_EQ(offsets.size(), records.size());
        const TestSupport::BgzfPtr in = test::OpenBgzf(Path("out.bgzf"));
        EXPECT_EQ(bgzf_check_EOF(in.get()), 1);
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_TRUE(test::ReadAt(in.get(), offsets[i], records[i].size()) == records[i]) << "record " << i;
            EXPECT_TRUE(std::binary_search(starts.begin(), starts.end(), offsets[i] >> 16)) << "record " << i;
            // A record that fits in a block is never cut.
            if (records[i].size() <= kBgzfBlockSize) {
                EXPECT_LE((offsets[i] & 0xffff) + records[i].size(), kBgzfBlockSize) << "record " << i;
            }
        }
    }
};

struct RoundTripCase
{
    std::size_t threads;
    bool compressible;
};

TEST_F(BgzfWriterTest, RecordStreamsReadBackThroughHtslib)
{
    for (const RoundTripCase c : {RoundTripCase{1, true}, {1, false}, {4, true}, {4, false}}) {
        SCOPED_TRACE(std::to_string(c.threads) + (c.compressible ? " threads, record-like" : " threads, random"));
        std::mt19937 random{static_cast<unsigned>(c.threads)};
        std::vector<std::string> records;
        for (const std::size_t size : RecordSizes(random)) {
            records.push_back(c.compressible ? RecordLike(size, random) : RandomBytes(size, random));
        }
        const std::vector<std::uint64_t> offsets = WriteRecords(records, c.threads);
        ExpectReadBack(records, offsets);
    }
}

enum class Op
{
    Record,
    Bytes,
    EndBlock,
    Mark
};

struct LayoutCase
{
    const char* name;
    std::vector<std::pair<Op, std::size_t>> steps;
    std::vector<std::uint32_t> lengths;                        // of the members, the end-of-file one last
    std::vector<std::pair<std::size_t, std::uint64_t>> marks;  // member index and place in it
};

// Blocks end where htslib's BAM writer ends them: when full, when asked, and before a record
// that would not fit; a mark lands in the block its byte is in, a mark after the last byte at
// the end of the last block.
TEST_F(BgzfWriterTest, BlocksEndWhereHtslibEndsThem)
{
    constexpr std::size_t B = kBgzfBlockSize;
    const std::vector<LayoutCase> cases{
        {"a record fills the block exactly",
         {{Op::Record, 100}, {Op::Record, B - 100}, {Op::Record, 10}},
         {B, 10, 0},
         {{0, 0}, {0, 100}, {1, 0}}},
        {"a record spans blocks",
         {{Op::Record, 10}, {Op::Record, 0x20000}, {Op::Record, 10}},
         {10, B, B, 0x20000 - 2 * B + 10, 0},
         {{0, 0}, {1, 0}, {3, 0x20000 - 2 * B}}},
        {"a block-sized record, then an empty one",
         {{Op::Record, B}, {Op::Record, 0}, {Op::Record, 5}},
         {B, 5, 0},
         {{0, 0}, {1, 0}, {1, 0}}},
        {"one byte past a block", {{Op::Record, B + 1}}, {B, 1, 0}, {{0, 0}}},
        {"a header ends its block once",
         {{Op::Bytes, 100}, {Op::EndBlock, 0}, {Op::EndBlock, 0}, {Op::Record, 10}},
         {100, 10, 0},
         {{1, 0}}},
        {"bytes fill blocks whatever follows",
         {{Op::Bytes, B - 1}, {Op::Bytes, 2}, {Op::Mark, 0}, {Op::Bytes, 3}},
         {B, 4, 0},
         {{1, 1}}},
        {"a mark after the last byte", {{Op::Record, 5}, {Op::Mark, 0}}, {5, 0}, {{0, 0}, {0, 5}}},
        {"a mark after a full block", {{Op::Bytes, B}, {Op::Mark, 0}}, {B, 0}, {{1, 0}}},
        {"nothing at all", {}, {0}, {}},
    };
    std::mt19937 random{7};
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint64_t> offsets;
        std::string stream;
        {
            const Descriptor out{Path("out.bgzf"), kCreate};
            BgzfWriter writer{out.Fd(), Path("out.bgzf"), 2, [&](std::uint64_t offset) { offsets.push_back(offset); }};
            for (const auto& [op, size] : c.steps) {
                const std::string bytes = RecordLike(size, random);
                stream += bytes;
                if (op == Op::Record) writer.WriteRecord(bytes);
                if (op == Op::Bytes) writer.Write(bytes);
                if (op == Op::EndBlock) writer.EndBlock();
                if (op == Op::Mark) writer.Mark();
            }
            EXPECT_EQ(writer.UncompressedOffset(), stream.size());
            writer.Close();
        }
        const std::string file = TestSupport::ReadFile(Path("out.bgzf"));
        const std::vector<test::Member> members = test::Members(file);
        std::vector<std::uint32_t> lengths;
        for (const test::Member& member : members) lengths.push_back(member.length);
        EXPECT_EQ(lengths, c.lengths);
        std::vector<std::uint64_t> expected;
        for (const auto& [member, place] : c.marks) expected.push_back(members.at(member).offset << 16 | place);
        EXPECT_EQ(offsets, expected);
        EXPECT_TRUE(test::Decompress(Path("out.bgzf")) == stream);
    }
}

TEST_F(BgzfWriterTest, EmptyStreamIsTheEndOfFileBlockAlone)
{
    {
        const Descriptor out{Path("out.bgzf"), kCreate};
        BgzfWriter writer{out.Fd(), Path("out.bgzf"), 1};
        writer.Close();
        writer.Close();
    }
    EXPECT_EQ(TestSupport::ReadFile(Path("out.bgzf")), kBgzfEndOfFile);
    EXPECT_EQ(test::Decompress(Path("out.bgzf")), "");
    EXPECT_EQ(bgzf_check_EOF(test::OpenBgzf(Path("out.bgzf")).get()), 1);
}

// Writes `length` random bytes to `fd` and closes; the message of the first error, and of a
// Close after it.
std::pair<std::string, std::string> ErrorsWriting(int fd, std::size_t length)
{
    std::mt19937 random{1};
    BgzfWriter writer{fd, "out.bgzf", 1};
    const std::string first = ErrorMessageOf<BgzfWriterException>([&] {
        writer.Write(RandomBytes(length, random));
        writer.Close();
    });
    return {first, ErrorMessageOf<BgzfWriterException>([&] { writer.Close(); })};
}

// A full disk fails the call that follows the failed write: Close for a short stream, a Write
// once the blocks in flight have run out; a Close after a failed Write fails the same way.
TEST_F(BgzfWriterTest, FullDiskIsReportedOnTheCallersThread)
{
    const std::string full =
        "[vkbam] BGZF writer ERROR: could not write file:\n  file: out.bgzf\n"
        "  reason: No space left on device";
    {
        const Descriptor out{"/dev/full", O_WRONLY};
        EXPECT_EQ(ErrorsWriting(out.Fd(), 100), std::make_pair(full, std::string{"<no error>"}));
    }
    {
        const Descriptor out{"/dev/full", O_WRONLY};
        EXPECT_EQ(ErrorsWriting(out.Fd(), 40 * kBgzfBlockSize), std::make_pair(full, full));
    }
}

// A file-size limit fails writes with EFBIG, on the writing thread.
TEST_F(BgzfWriterTest, FileSizeLimitIsReportedWithItsReason)
{
    const auto writeUnderLimit = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 64 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const Descriptor out{Path("out.bgzf"), kCreate};
        std::cerr << ErrorsWriting(out.Fd(), 40 * kBgzfBlockSize).first << std::endl;
        std::_Exit(1);
    };
    EXPECT_EXIT(writeUnderLimit(), ::testing::ExitedWithCode(1),
                "\\[vkbam\\] BGZF writer ERROR: could not write file:\n  file: out.bgzf\n  reason: File too large");
}

// Without Close the threads stop and the file is left without its end: whole members only.
TEST_F(BgzfWriterTest, DestroyedWithoutCloseLeavesAnIncompleteFile)
{
    std::mt19937 random{2};
    {
        const Descriptor out{Path("out.bgzf"), kCreate};
        BgzfWriter writer{out.Fd(), Path("out.bgzf"), 3};
        writer.Write(RecordLike(30 * kBgzfBlockSize, random));
    }
    const std::string file = TestSupport::ReadFile(Path("out.bgzf"));
    for (const test::Member& member : test::Members(file)) EXPECT_EQ(member.length, kBgzfBlockSize);
    {
        const Descriptor out{"/dev/full", O_WRONLY};
        BgzfWriter writer{out.Fd(), "out.bgzf", 2};
        EXPECT_THROW(writer.Write(RandomBytes(40 * kBgzfBlockSize, random)), BgzfWriterException);
    }
}

TEST_F(BgzfWriterTest, ErrorsOfTheOffsetSinkReachTheCaller)
{
    const Descriptor out{Path("out.bgzf"), kCreate};
    BgzfWriter writer{out.Fd(), Path("out.bgzf"), 1, [](std::uint64_t) { throw std::runtime_error{"index full"}; }};
    const auto write = [&] {
        for (int i = 0; i < 20; ++i) writer.WriteRecord(std::string(kBgzfBlockSize, 'A'));
        writer.Close();
    };
    EXPECT_EQ(ErrorMessageOf(write), "index full");
    // Every later call fails the same way, before it touches a block that may be in flight.
    EXPECT_EQ(ErrorMessageOf(write), "index full");
    EXPECT_EQ(ErrorMessageOf([&] { writer.Mark(); }), "index full");
    EXPECT_EQ(ErrorMessageOf([&] { writer.EndBlockUnlessFits(kBgzfBlockSize); }), "index full");
}

TEST_F(BgzfWriterTest, WritingAfterCloseIsRefused)
{
    const Descriptor out{Path("out.bgzf"), kCreate};
    BgzfWriter writer{out.Fd(), "out.bgzf", 1};
    writer.Close();
    TestSupport::ExpectError<BgzfWriterException>([&] { writer.Write("A"); },
                                                  "[vkbam] BGZF writer ERROR: write after close:\n  file: out.bgzf");
}

}  // namespace
}  // namespace Veskor::BAM
