#include "core/runfiles/PinnedInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace Veskor::Utility {
namespace {

namespace fs = std::filesystem;

// The bytes a descriptor reads from its start; closes it.
std::string ReadAndClose(int fd)
{
    std::string bytes;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof(buffer))) > 0) bytes.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return bytes;
}

timespec ModificationTime(const std::string& name)
{
    struct stat status
    {};
    EXPECT_EQ(::stat(name.c_str(), &status), 0) << name;
    return status.st_mtim;
}

// Sets the modification time alone; the system moves the change time to now.
void SetModificationTime(const std::string& name, const timespec& modified)
{
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    EXPECT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0) << name;
}

// Every opening after the first must reach the file the first reached, as it was: a file renamed
// over the name (another run's output) or changed in place is refused, naming the file.
TEST(PinnedInput, LaterOpeningsMustReachTheFileOfTheFirst)
{
    struct Case
    {
        std::string what;
        std::function<void(const std::string& name)> change;
        bool refused;
    };
    const std::vector<Case> cases{
        {"nothing changed", [](const std::string&) {}, false},
        {"another file renamed over it",
         [](const std::string& name) {
             TestSupport::WriteFile(name + ".new", "first");
             fs::rename(name + ".new", name);
         },
         true},
        {"another file at its name after it was removed",
         [](const std::string& name) {
             fs::remove(name);
             TestSupport::WriteFile(name, "first");
         },
         true},
        {"appended to",
         [](const std::string& name) {
             std::ofstream{name, std::ios::app} << "more";
         },
         true},
        // Content and modification time as they were: only the change time tells.
        {"rewritten in place at its size, its modification time set back",
         [](const std::string& name) {
             const timespec modified = ModificationTime(name);
             // Kernels without fine-grained change times stamp a whole clock tick alike.
             std::this_thread::sleep_for(std::chrono::milliseconds{20});
             std::ofstream{name, std::ios::in | std::ios::out} << "FIRST";
             SetModificationTime(name, modified);
         },
         true},
        {"its modification time moved alone",
         [](const std::string& name) {
             timespec modified = ModificationTime(name);
             modified.tv_sec -= 60;
             SetModificationTime(name, modified);
         },
         true},
        // The same file, but a rename moves its change time, which the pin cannot tell from a
        // rewrite.
        {"renamed away and back",
         [](const std::string& name) {
             fs::rename(name, name + ".aside");
             fs::rename(name + ".aside", name);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TestSupport::TempDir folder;
        const std::string name = folder.File("in.bam");
        TestSupport::WriteFile(name, "first");
        const PinnedInput pin{name};
        EXPECT_EQ(pin.FileName(), name);
        EXPECT_EQ(ReadAndClose(pin.Open()), "first");
        c.change(name);
        if (c.refused) {
            EXPECT_THAT([&] { pin.Open(); }, ::testing::ThrowsMessage<std::runtime_error>(
                                                 "[vkcore] input file ERROR: input was replaced or changed while this "
                                                 "run read it:\n  file: " +
                                                 name));
        } else {
            EXPECT_EQ(ReadAndClose(pin.Open()), "first");
        }
    }
}

// A file that cannot be opened pins nothing: the first opening that succeeds does.
TEST(PinnedInput, AFailedOpeningPinsNothing)
{
    const TestSupport::TempDir folder;
    const std::string name = folder.File("in.bam");
    const PinnedInput pin{name};
    errno = 0;
    EXPECT_EQ(pin.Open(), -1);
    EXPECT_EQ(errno, ENOENT);
    TestSupport::WriteFile(name, "late");
    EXPECT_EQ(ReadAndClose(pin.Open()), "late");
    EXPECT_EQ(ReadAndClose(OpenInput(name, &pin)), "late");
    TestSupport::WriteFile(name + ".new", "other");
    // Not pinned: by name alone.
    EXPECT_EQ(ReadAndClose(OpenInput(name + ".new", nullptr)), "other");
    fs::rename(name + ".new", name);
    EXPECT_THROW(OpenInput(name, &pin), std::runtime_error);
}

}  // namespace
}  // namespace Veskor::Utility
