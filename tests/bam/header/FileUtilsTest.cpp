/*
 * Checks how FileUtils resolves a path against a base directory and how it reads the working
 * directory. The resolution test walks a table of path, base and expected result, then checks that
 * a scheme found inside a path is refused. The working-directory tests share a fixture: SetUp
 * enters a temporary root, DescendTo may build a deep chain of directories, and TearDown climbs
 * out of that chain, removing each level, before returning to the starting directory.
 */
#include "bam/header/FileUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/TempDir.h"

namespace Veskor::BAM {
namespace {

namespace fs = std::filesystem;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(FileUtilsTest, ResolvedFilePath)
{
    struct Case
    {
        std::string path;
        std::string from;
        std::string resolved;
    };
    const Case cases[] = {
        {"file:///data/a.bam", "/x", "/data/a.bam"},
        {"a.bam", "/x", "/x/a.bam"},
        {"./a.bam", "/x", "/x/a.bam"},
        {"././a.bam", "/x", "/x/./a.bam"},
        {"../a.bam", "/x", "/x/../a.bam"},
        {"file://a.bam", "/x", "/x/a.bam"},
        {"/abs/a.bam", "/x", "/abs/a.bam"},
        {"/abs/../a.bam", "/x", "/abs/../a.bam"},
        {"", "/x", ""},
        {"file://", "/x", ""},
        {"a.bam", "", "/a.bam"},
        {"a.bam", "/x/", "/x//a.bam"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " from " + c.from);
        EXPECT_EQ(FileUtils::ResolvedFilePath(c.path, c.from), c.resolved);
    }
    EXPECT_THAT([] { FileUtils::ResolvedFilePath("dir/file://a", "/x"); },
                ThrowsMessage<std::runtime_error>(StrEq(
                    "[vkbam] file utilities ERROR: malformed URI, scheme is not at beginning:\n  uri: dir/file://a")));
}

// Runs each test inside a fresh chain of nested directories and returns to the start after.
class WorkingDirectoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The start is saved before moving, so TearDown can come back to it.
        start_ = fs::current_path();
        fs::current_path(root_);
    }

    void TearDown() override
    {
        // Paths this long are beyond what path-based removal accepts: climb back out by hand.
        for (; depth_ > 0; --depth_) {
            ASSERT_EQ(::chdir(".."), 0);
            // Stepping out with '..' first puts the level just left in reach by its short name, so
            // no full long path is ever passed to a call.
            ASSERT_EQ(::rmdir(Level().c_str()), 0);
        }
        fs::current_path(start_);
    }

    // Descends until the working directory path is at least `length` bytes long.
    void DescendTo(size_t length)
    {
        size_t current = root_.string().size();
        while (current < length) {
            ASSERT_EQ(::mkdir(Level().c_str(), 0700), 0);
            ASSERT_EQ(::chdir(Level().c_str()), 0);
            // Each level adds its 200 name bytes plus one slash. With a 20-byte root,
            // DescendTo(5000) stops after 25 levels at 5045 bytes, the exact length the working
            // directory should then report.
            current += Level().size() + 1;
            ++depth_;
        }
        expected_length_ = current;
    }

    // Every level has the same name, which is why TearDown can remove each one by this name alone.
    static std::string Level() { return std::string(200, 'd'); }

    fs::path start_;
    TestSupport::TempDir temp_;
    // Members are initialized in declaration order, so temp_ already exists when root_ reads its
    // path.
    fs::path root_ = temp_.Path();
    int depth_ = 0;
    size_t expected_length_ = 0;
};

// With no descent, the working directory is exactly the temporary root entered in SetUp.
TEST_F(WorkingDirectoryTest, ShortPath) { EXPECT_EQ(FileUtils::CurrentWorkingDirectory(), root_.string()); }

TEST_F(WorkingDirectoryTest, LongPathIsFoundWithALargerBuffer)
{
    DescendTo(5000);
    const auto cwd = FileUtils::CurrentWorkingDirectory();
    EXPECT_EQ(cwd.size(), expected_length_);
    EXPECT_TRUE(cwd.starts_with(root_.string() + "/" + Level() + "/"));
}

TEST_F(WorkingDirectoryTest, ExtremelyLongPathFails)
{
    // The target is only a minimum: the chain stops at the first level that reaches it, so the
    // real path is somewhat longer.
    DescendTo(19456 + 10);
    EXPECT_THAT([] { FileUtils::CurrentWorkingDirectory(); },
                ThrowsMessage<std::runtime_error>(
                    StrEq("[vkbam] file utilities ERROR: could not determine current working directory - "
                          "extremely long path")));
}

}  // namespace
}  // namespace Veskor::BAM
