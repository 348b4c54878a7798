#include "bam/io/BgzfBlockCompressor.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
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

// igzip hashes four bytes with the crc32 instruction: CRC-32C from 0, without the final inversion.
std::uint32_t Crc32c(std::string_view bytes)
{
    std::uint32_t crc = 0;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0x82F63B78U : 0);
    }
    return crc;
}

// Slots of the hash table igzip takes for a block of kSlotBlockSize bytes.
constexpr std::uint32_t kSlots = 512;
constexpr std::size_t kSlotBlockSize = 618;

// A block whose first four bytes hash to `slot` and come again at byte 14: it gets a match there
// unless igzip's first step put position 2 in that slot. That step takes its slot from the
// address of the compressor's stream, so these blocks, one per slot, tell apart any two
// compressors whose streams pick different slots.
std::string BlockForSlot(std::uint32_t slot)
{
    std::string first(4, '\0');
    for (std::uint32_t n = 0;; ++n) {
        for (int i = 0; i < 4; ++i) first[i] = static_cast<char>('a' + (n >> (5 * i)) % 26);
        if (Crc32c(first) % kSlots == slot) break;
    }
    std::string block = first + "0123456789" + first;
    block.resize(kSlotBlockSize, 'A');
    return block;
}

// Whichever compressor makes a block, and whatever it compressed before, the block's member is
// the same: pipelines hand blocks to threads in no fixed order.
TEST(BgzfBlockCompressorTest, ABlocksMemberNeverDependsOnTheCompressor)
{
    std::vector<std::string> blocks;
    for (std::uint32_t slot = 0; slot < kSlots; ++slot) blocks.push_back(BlockForSlot(slot));
    std::vector<std::unique_ptr<BgzfBlockCompressor>> compressors;
    for (int i = 0; i < 8; ++i) compressors.push_back(std::make_unique<BgzfBlockCompressor>());
    std::vector<char> expected;
    std::vector<char> member;
    for (const std::string& block : blocks) {
        compressors[0]->Compress(block, expected);
        for (std::size_t i = 1; i < compressors.size(); ++i) {
            compressors[i]->Compress(block, member);
            ASSERT_EQ(member, expected) << "compressor " << i << ", block " << &block - blocks.data();
        }
    }
}

TEST(BgzfBlockCompressorTest, EarlierBlocksNeverChangeABlocksMember)
{
    std::mt19937 random{7};
    const std::vector<std::string> earlier{
        "",
        "A",
        test::RandomBytes(777, random),
        std::string(kBgzfBlockSize, '\0'),
        test::RecordLike(kBgzfBlockSize, random),
        test::RecordLike(300, random),
        BlockForSlot(17),
        test::RandomBytes(kBgzfBlockSize, random),
    };
    const std::vector<std::string> blocks{
        test::RecordLike(kBgzfBlockSize, random),
        test::RecordLike(20000, random),
        test::RecordLike(100, random),
        BlockForSlot(0),
        BlockForSlot(300),
    };
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        std::vector<char> fresh;
        BgzfBlockCompressor{}.Compress(blocks[b], fresh);
        // Each earlier block alone, then all of them, starting at each in turn.
        for (std::size_t start = 0; start < earlier.size(); ++start) {
            for (const std::size_t run : {std::size_t{1}, earlier.size()}) {
                BgzfBlockCompressor compressor;
                std::vector<char> member;
                for (std::size_t i = 0; i < run; ++i)
                    compressor.Compress(earlier[(start + i) % earlier.size()], member);
                compressor.Compress(blocks[b], member);
                EXPECT_EQ(member, fresh) << "block " << b << " after " << run << " from " << start;
            }
        }
    }
}

TEST(BgzfBlockCompressorTest, RefusesMoreThanOneBlock)
{
    BgzfBlockCompressor compressor;
    std::vector<char> member;
    EXPECT_THROW(compressor.Compress(std::string(kBgzfBlockSize + 1, 'A'), member), std::length_error);
}

}  // namespace
}  // namespace Veskor::BAM
