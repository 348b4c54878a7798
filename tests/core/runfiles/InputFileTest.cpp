#include "core/runfiles/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace Veskor::Utility {
namespace {

namespace fs = std::filesystem;

struct Standing
{
    std::string name;
    std::function<void(const fs::path&)> make;
    std::string kind;  // empty: a regular file, opened and read
};

// Opens `path` as every input is opened; an empty text when it went as `expected` says.
std::string Mismatch(const fs::path& path, const Standing& expected)
{
    OpenedInput opened = OpenRegularInput(path.string());
    if (opened.kind != expected.kind) return "kind \"" + opened.kind + "\"";
    if (!expected.kind.empty()) {
        if (opened.descriptor) return "a descriptor of what is not a regular file";
        try {
            OpenInputFile(path.string());
        } catch (const std::runtime_error& e) {
            const std::string wanted = "[vkcore] input file ERROR: input is not a regular file but " + expected.kind +
                                       ":\n  file: " + path.string();
            return e.what() == wanted ? "" : "thrown \"" + std::string{e.what()} + "\"";
        }
        return "nothing thrown";
    }
    if (!opened.descriptor) return "not opened";
    const int flags = ::fcntl(opened.descriptor.Get(), F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK) != 0 || (::fcntl(opened.descriptor.Get(), F_GETFD) & FD_CLOEXEC) == 0) {
        return "left non-blocking or inheritable";
    }
    char bytes[16] = {};
    const ssize_t got = ::read(opened.descriptor.Get(), bytes, sizeof bytes);
    return std::string(bytes, got > 0 ? static_cast<std::size_t>(got) : 0) == "reads" ? "" : "read another file";
}

// Whatever stands at an input's name is opened without waiting and judged by what was opened:
// only a regular file (or a link to one) is read; anything else is named as the messages name
// kinds of files. The checks run in a child, so that an open that waits for a pipe's writer fails
// the test at the deadline instead of hanging it.
TEST(InputFile, WhatIsNotARegularFileIsNamedAndNeverWaitedOn)
{
    const TestSupport::TempDir folder;
    const auto fifo = [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); };
    const std::vector<Standing> rows{
        {"regular", [](const fs::path& p) { TestSupport::WriteFile(p, "reads"); }, ""},
        {"link-to-regular",
         [](const fs::path& p) {
             TestSupport::WriteFile(p.string() + ".target", "reads");
             fs::create_symlink(p.filename().string() + ".target", p);
         },
         ""},
        {"fifo", fifo, "a named pipe (FIFO)"},
        {"link-to-fifo",
         [&](const fs::path& p) {
             fifo(p.string() + ".target");
             fs::create_symlink(p.filename().string() + ".target", p);
         },
         "a symbolic link to a named pipe (FIFO)"},
        {"socket", [](const fs::path& p) { TestSupport::MakeSocket(p); }, "a socket"},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, "a folder"},
        {"dangling", [](const fs::path& p) { fs::create_symlink("gone", p); }, "a dangling symbolic link"},
        // The null device, read harmlessly, through a link of the test's folder.
        {"link-to-null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
         "a symbolic link to a character device"},
    };
    for (const Standing& row : rows) {
        ASSERT_NO_FATAL_FAILURE(row.make(folder.Path() / row.name)) << row.name;
    }
    const int status = TestSupport::RunInChild([&] {
        int mismatches = 0;
        for (const Standing& row : rows) {
            const std::string mismatch = Mismatch(folder.Path() / row.name, row);
            if (mismatch.empty()) continue;
            std::fprintf(stderr, "%s: %s\n", row.name.c_str(), mismatch.c_str());
            ++mismatches;
        }
        return mismatches;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "killed (an open waited?), signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "rows that went otherwise, listed above";
}

// Nothing at the name: no kind, the system's reason for the caller's own message.
TEST(InputFile, AMissingFileIsLeftToTheCallerWithItsReason)
{
    const TestSupport::TempDir folder;
    const std::string missing = folder.File("missing.fasta");
    errno = 0;
    const OpenedInput opened = OpenRegularInput(missing);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(opened.descriptor);
    EXPECT_EQ(opened.kind, "");
    errno = 0;
    EXPECT_FALSE(OpenInputFile(missing));
    EXPECT_EQ(errno, ENOENT);
    const InputFileStream stream{missing};
    EXPECT_TRUE(stream.fail());
    EXPECT_EQ(stream.Error(), ENOENT);
}

// A stream reads the whole file through its descriptor, however many buffers it takes.
TEST(InputFileStream, ReadsTheWholeFile)
{
    const TestSupport::TempDir folder;
    std::string text;
    for (int line = 0; line < 20000; ++line) text += "line " + std::to_string(line) + "\n";
    TestSupport::WriteFile(folder.File("list.fofn"), text);
    InputFileStream in{folder.File("list.fofn")};
    ASSERT_TRUE(in.good());
    EXPECT_EQ(in.Error(), 0);
    std::string read;
    for (std::string line; std::getline(in, line);) read += line + "\n";
    EXPECT_EQ(read, text);
    EXPECT_FALSE(in.bad());
}

}  // namespace
}  // namespace Veskor::Utility
