#include "bam/io/BgzfBlockCompressor.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/bam/io/bgzf/BgzfFiles.h"

namespace Veskor::BAM {
namespace {

struct BlockCase
{
    const char* name;
    std::string data;
    bool shrinks;  // whether the member must be smaller than the data stored as it is
};

// Each block becomes one member that zlib inflates to the block, with zlib's CRC and the length,
// whether igzip compresses it or it is stored (random bytes; a single byte, which deflate
// cannot shrink).
TEST(BgzfBlockCompressorTest, MembersInflateToTheirBlocks)
{
    std::mt19937 random{1};
    const std::vector<BlockCase> cases{
        {"one byte", "A", false},
        {"record-like", test::RecordLike(5000, random), true},
        {"full block, record-like", test::RecordLike(kBgzfBlockSize, random), true},
        {"full block of zeros", std::string(kBgzfBlockSize, '\0'), true},
        {"random bytes", test::RandomBytes(777, random), false},
        {"full block of random bytes", test::RandomBytes(kBgzfBlockSize, random), false},
    };
    BgzfBlockCompressor compressor;
    std::vector<char> member;
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        compressor.Compress(c.data, member);
        const std::string_view bytes{member.data(), member.size()};
        const std::vector<test::Member> members = test::Members(bytes);
        ASSERT_EQ(members.size(), 1U);
        EXPECT_EQ(test::Inflate(members[0].deflate, c.data.size()), c.data);
        EXPECT_EQ(members[0].crc, crc32(0, reinterpret_cast<const Bytef*>(c.data.data()), c.data.size()));
        EXPECT_EQ(members[0].length, c.data.size());
        if (c.shrinks) {
            EXPECT_LT(member.size(), c.data.size());
        }
        // A stored block costs 5 bytes beyond the data, the member's framing 26.
        EXPECT_LE(member.size(), c.data.size() + 31);
    }
}

TEST(BgzfBlockCompressorTest, EmptyBlockIsTheEndOfFileMember)
{
    BgzfBlockCompressor compressor;
    std::vector<char> member{'x'};
    compressor.Compress({}, member);
    EXPECT_EQ(std::string(member.begin(), member.end()), kBgzfEndOfFile);
    EXPECT_EQ(test::Inflate(test::Members(kBgzfEndOfFile).at(0).deflate, 0), "");
}

TEST(BgzfBlockCompressorTest, RefusesMoreThanOneBlock)
{
    BgzfBlockCompressor compressor;
    std::vector<char> member;
    EXPECT_THROW(compressor.Compress(std::string(kBgzfBlockSize + 1, 'A'), member), std::length_error);
}

}  // namespace
}  // namespace Veskor::BAM
