#include "core/runfiles/OutputFile.h"
#include "core/runfiles/OutputNameRefusals.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/runfiles/TemporaryFiles.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using Veskor::Utility::IsSameFile;
using Veskor::Utility::PendingOutput;
using Veskor::Utility::RefuseOutputsThatAreInputs;
using Veskor::Utility::RemoveCreatedFile;

namespace {

class OutputFileTest : public ::testing::Test
{
protected:
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = (dir_ / name).string();
        std::ofstream{path} << text;
        return path;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in{path};
        return {std::istreambuf_iterator<char>{in}, {}};
    }
    std::size_t Entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator{dir_}, {})); }

    Veskor::TestSupport::TempDir temp_;
    const fs::path& dir_ = temp_.Path();
};

}  // namespace

TEST_F(OutputFileTest, SameFileSeesThroughSymbolicAndHardLinks)
{
    const auto input = Write("in.bam", "reads");
    const auto other = Write("other.bam", "reads");
    fs::create_symlink(input, dir_ / "soft.bam");
    fs::create_hard_link(input, dir_ / "hard.bam");

    EXPECT_TRUE(IsSameFile(input, (dir_ / "soft.bam").string()));
    EXPECT_TRUE(IsSameFile(input, (dir_ / "hard.bam").string()));
    EXPECT_TRUE(IsSameFile(input, (dir_ / "." / "in.bam").string()));
    EXPECT_FALSE(IsSameFile(input, other));
    EXPECT_FALSE(IsSameFile(input, (dir_ / "missing.bam").string()));

    EXPECT_NO_THROW(RefuseOutputsThatAreInputs({other, (dir_ / "new.bam").string()}, {input}));
    EXPECT_THAT(
        [&] {
            RefuseOutputsThatAreInputs({other, (dir_ / "soft.bam").string()}, {input});
        },
        ::testing::ThrowsMessage<std::runtime_error>(
            ::testing::AllOf(::testing::HasSubstr("output is the same file as an input"),
                             ::testing::HasSubstr("soft.bam"), ::testing::HasSubstr("in.bam"))));
}

TEST_F(OutputFileTest, CommitReplacesTargetAndLeavesNoTemporaryFile)
{
    const auto target = Write("out.csv", "old");
    {
        PendingOutput output = PendingOutput::Create(target);
        EXPECT_NE(output.TemporaryName(), target);
        EXPECT_EQ(fs::path{output.TemporaryName()}.parent_path(), dir_);
        output.Write("new");
        EXPECT_EQ(Read(target), "old");
        output.Commit();
        EXPECT_TRUE(output.Committed());
    }
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(Entries(), 1u);
}

// An output knows whether its commit replaces a file (which the BAM writer writes out as it
// grows): only a regular file at its name counts, not a link, and a move keeps it.
TEST_F(OutputFileTest, AnOutputKnowsWhetherItReplacesAFile)
{
    const auto older = Write("older.bam", "older");
    fs::create_symlink(older, dir_ / "link.bam");
    EXPECT_TRUE(PendingOutput::Create(older).ReplacesAFile());
    EXPECT_FALSE(PendingOutput::Create((dir_ / "link.bam").string()).ReplacesAFile());
    EXPECT_FALSE(PendingOutput::Create((dir_ / "new.bam").string()).ReplacesAFile());
    PendingOutput moved = PendingOutput::Create(older);
    const PendingOutput into{std::move(moved)};
    EXPECT_TRUE(into.ReplacesAFile());
}

TEST_F(OutputFileTest, AbandonedOutputRemovesOnlyItsTemporaryFile)
{
    const auto target = Write("out.csv", "kept");
    std::string temporary;
    {
        PendingOutput output = PendingOutput::Create(target);
        temporary = output.TemporaryName();
        output.Write("half");
        EXPECT_TRUE(fs::exists(temporary));
    }
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(Read(target), "kept");
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(OutputFileTest, TemporaryNamesNeverReuseAnExistingEntry)
{
    const auto target = (dir_ / "out.bam").string();
    PendingOutput first = PendingOutput::Create(target);
    PendingOutput second = PendingOutput::Create(target);
    EXPECT_NE(first.TemporaryName(), second.TemporaryName());
}

// A target under a regular file (or an unsearchable directory) makes every candidate name fail
// in the same way: the creation must fail at once with the reason instead of searching forever.
TEST_F(OutputFileTest, TargetUnderAFileFailsWithTheReason)
{
    const std::string file = Write("plain", "x");
    errno = 0;
    EXPECT_FALSE(PendingOutput::TryCreate(file + "/out.bam"));
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_THAT([&] { PendingOutput::Create(file + "/out.bam"); },
                ::testing::ThrowsMessage<std::runtime_error>(::testing::AllOf(
                    ::testing::HasSubstr("file: " + file + "/out.bam"), ::testing::HasSubstr("reason: "))));
}

TEST_F(OutputFileTest, FailedCommitNamesTheTargetAndCleansUp)
{
    const auto target = (dir_ / "busy").string();
    fs::create_directory(target);
    Write("busy/inside", "x");  // a non-empty directory cannot be replaced by a file
    PendingOutput output = PendingOutput::Create(target);
    output.Write("data");
    EXPECT_THAT([&] { output.Commit(); },
                ::testing::ThrowsMessage<std::runtime_error>(
                    ::testing::AllOf(::testing::HasSubstr("file: " + target), ::testing::HasSubstr("reason: "))));
    EXPECT_FALSE(fs::exists(output.TemporaryName()));
    EXPECT_TRUE(fs::is_directory(target));
}

TEST_F(OutputFileTest, RemoveCreatedFileTouchesRegularFilesOnly)
{
    const auto file = Write("made.bam", "x");
    const auto keep = Write("keep.bam", "y");
    fs::create_symlink(keep, dir_ / "link.bam");
    fs::create_directory(dir_ / "folder");

    EXPECT_TRUE(RemoveCreatedFile(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(RemoveCreatedFile((dir_ / "link.bam").string()));
    EXPECT_FALSE(RemoveCreatedFile((dir_ / "folder").string()));
    Veskor::TestSupport::MakeSpecialFile(dir_ / "device");
    EXPECT_FALSE(RemoveCreatedFile((dir_ / "device").string()));
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir_ / "device")));
    EXPECT_TRUE(fs::exists(dir_ / "link.bam"));
    EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
    EXPECT_EQ(Read(keep), "y");
}

// Links planted at the next names a temporary file would get (the counter is read from the name
// just given) are passed over, and the file they point to is never written.
TEST_F(OutputFileTest, CreatedTemporaryFilesSkipPlantedLinks)
{
    const auto victim = Write("victim", "the only copy");
    const auto target = (dir_ / "out.json").string();
    std::string first;
    {
        PendingOutput probe = PendingOutput::Create(target);
        first = probe.TemporaryName();
    }
    const std::string prefix = first.substr(0, first.rfind('-') + 1);
    const unsigned long next = std::stoul(first.substr(prefix.size())) + 1;
    for (unsigned long n = next; n < next + 20; ++n) fs::create_symlink(victim, prefix + std::to_string(n));

    PendingOutput output = PendingOutput::Create(target);
    EXPECT_EQ(output.TemporaryName(), prefix + std::to_string(next + 20));
    output.Write("new");
    output.Commit();
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(Read(victim), "the only copy");
    EXPECT_TRUE(fs::is_symlink(prefix + std::to_string(next)));
}

TEST_F(OutputFileTest, CreateNamesTheTargetWhenItCannot)
{
    const auto target = (dir_ / "missing" / "out.csv").string();
    EXPECT_THAT(
        [&] { PendingOutput::Create(target); },
        ::testing::ThrowsMessage<std::runtime_error>("[vkcore] output file ERROR: could not create file:\n  file: " +
                                                     target + "\n  reason: No such file or directory"));
    EXPECT_FALSE(PendingOutput::TryCreate(target).has_value());
}

// A name that fits its folder may still leave no room for the temporary suffix: refused with
// the output's name, whatever the suffix of a scratch file adds. The room is worked out from this
// process's own suffix, whose length follows the digits of its PID.
TEST_F(OutputFileTest, OutputNamesWithoutRoomForTheirTemporarySuffixAreRefused)
{
    const long limit = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 0);
    const std::size_t nameLimit = static_cast<std::size_t>(limit);
    const std::size_t suffix = Veskor::Utility::TemporarySuffixLength();
    const auto fits = (dir_ / std::string(200, 'n')).string();
    ASSERT_GT(nameLimit, 200 + suffix);
    const std::size_t room = nameLimit - 200 - suffix;
    EXPECT_NO_THROW(Veskor::Utility::RefuseTooLongOutputName(fits));
    EXPECT_NO_THROW(Veskor::Utility::RefuseTooLongOutputName(fits, room));
    EXPECT_THAT([&] { Veskor::Utility::RefuseTooLongOutputName(fits, room + 1); },
                ::testing::ThrowsMessage<std::runtime_error>(::testing::AllOf(
                    ::testing::HasSubstr("output name too long"), ::testing::HasSubstr("  file: " + fits + "\n"),
                    ::testing::HasSubstr("reason: File name too long"))));
    const auto full = (dir_ / std::string(nameLimit - suffix + 1, 'n')).string();
    EXPECT_THROW(Veskor::Utility::RefuseTooLongOutputNames({fits, full}), std::runtime_error);
}

// The message names the limit that was passed: the length of one name in its folder, or the
// length of the whole path, which a short name in a deep folder can pass.
TEST_F(OutputFileTest, ATooLongOutputNameIsRefusedWithTheLimitItPasses)
{
    const long limit = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 0);
    const std::size_t nameLimit = static_cast<std::size_t>(limit);
    const std::size_t suffix = Veskor::Utility::TemporarySuffixLength();
    // "run_output.bam" in folders made for it, the whole `length` characters long.
    const auto deepOutput = [&](std::size_t length) {
        const std::string name = "run_output.bam";
        fs::path folder = dir_;
        while (folder.string().size() + 1 + name.size() < length) {
            const std::size_t left = length - folder.string().size() - 1 - name.size();
            // Never one character left over, which a folder's name cannot take up.
            folder /= std::string(left <= 201 ? left - 1 : std::min<std::size_t>(200, left - 3), 'd');
        }
        fs::create_directories(folder);
        return (folder / name).string();
    };
    const std::string deepest = deepOutput(4096 - suffix);
    ASSERT_EQ(deepest.size(), 4096 - suffix);
    struct Case
    {
        std::string output;
        std::string limit;
    };
    const Case cases[] = {
        {(dir_ / std::string(nameLimit - suffix + 1, 'n')).string(),
         "a name in its folder holds at most " + std::to_string(nameLimit) + " characters"},
        {deepest, "a path, its folders included, holds at most 4095 characters"},
        // Both passed: the name's own limit, the one to mend first.
        {fs::path{deepest}.replace_filename(std::string(nameLimit, 'n')).string(),
         "a name in its folder holds at most " + std::to_string(nameLimit) + " characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        EXPECT_THAT([&] { Veskor::Utility::RefuseTooLongOutputName(c.output); },
                    ::testing::ThrowsMessage<std::runtime_error>(
                        "[vkcore] output file ERROR: output name too long for its temporary files (" + c.limit +
                        "):\n  file: " + c.output + "\n  reason: File name too long"));
    }
    const std::string fits = deepOutput(4095 - suffix);
    ASSERT_EQ(fits.size(), 4095 - suffix);
    EXPECT_NO_THROW(Veskor::Utility::RefuseTooLongOutputName(fits));
}
