/*
 * Tests for alarms: AlarmException's fields and error-type names, the JSON text of an alarm list,
 * alarm ids, and AlarmsFileWriter. WriteLogged installs a logger that prints only context and
 * message into a string and runs the writer once, so a failed write is checked by its exact log
 * line. The writer tests use regular files, links, folders, sockets, named pipes, devices and a
 * file-size limit. They check the logged reason and that nothing the run did not create is removed
 * or left behind.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/cli/AlarmsFileWriter.h"
#include "core/logging/Logger.h"
#include "core/utility/Alarm.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

using namespace Veskor;
using ::testing::HasSubstr;
using Utility::Alarm;
using Utility::AlarmErrorKind;
using Utility::AlarmException;

namespace {

using Veskor::TestSupport::ReadFile;

// Writes an alarm to `name` and gives what the writer logged (context and message only).
std::string WriteLogged(const std::string& name)
{
    const CLI_v2::Interface interface {
        "tarno split", "", "1"
    };
    std::ostringstream log;
    {
        // INFO level with only the context field, so a failed write logs exactly "operator()
        // <message>" with no time or level.
        Logging::Logger logger{log,
                               Logging::LoggerConfig{Logging::LogLevel::INFO, "", " ", Logging::LOG_FIELD_CONTEXT}};
        // The writer logs through the current instance, so this redirects its output into the
        // string stream.
        Logging::Logger::SetCurrentInstance(&logger);
        // The temporary writer is called once on a single FATAL alarm; success logs nothing, so an
        // empty string means it wrote the file.
        CLI_v2::AlarmsFileWriter{name, interface}(Alarm{"n", "m", "FATAL", "", ""});
    }
    return log.str();
}

}  // namespace

TEST(AlarmException, NamesItsErrorByTextOrKind)
{
    const AlarmException byText{"f.cpp", "Read", 12, "Internal error", "m", "FATAL", "i", "e"};
    EXPECT_EQ(byText.ErrorType(), "Internal error");
    EXPECT_EQ(byText.SourceFile(), "f.cpp");
    EXPECT_EQ(byText.FunctionName(), "Read");
    EXPECT_EQ(byText.Line(), 12);
    EXPECT_EQ(byText.Info(), "i");
    EXPECT_EQ(byText.Exception(), "e");

    const AlarmException byKind{"f.cpp", "Read", 1, AlarmErrorKind::FileFormatError, "m", "FATAL", "", ""};
    EXPECT_EQ(byKind.ErrorType(), "FileFormatError");
    // Built without an error type or kind, the exception names its error CommandLineArgsError.
    const AlarmException byDefault{"f.cpp", "Stitch", 1, "m", "FATAL", "", ""};
    EXPECT_EQ(byDefault.ErrorType(), "CommandLineArgsError");

    EXPECT_EQ(Utility::AlarmErrorKindName(AlarmErrorKind::BarcodeError), "BarcodeError");
    EXPECT_EQ(Utility::AlarmErrorKindName(AlarmErrorKind::ChemistryModelError), "ChemistryModelError");
    EXPECT_EQ(Utility::AlarmErrorKindName(AlarmErrorKind::FileNotFoundError), "FileNotFoundError");
    // Kind 5 has no name here, so the name is empty.
    EXPECT_EQ(Utility::AlarmErrorKindName(static_cast<AlarmErrorKind>(5)), "");
}

TEST(AlarmsJsonText, ExactLayout)
{
    // The fourth field "not written" must not appear in the JSON, and the empty owner is filled in
    // with the owner passed to AlarmsJsonText.
    Alarm alarm{"CommandLineArgsError", "bad \"tag\"\nhere", "FATAL", "not written", ""};
    alarm.id = "00000000-0000-4000-8000-000000000000";
    // Keys come out sorted with four-space indentation, and quotes and newlines in the message are
    // escaped.
    const std::string expected =
        "[\n"
        "    {\n"
        "        \"exception\": \"\",\n"
        "        \"id\": \"00000000-0000-4000-8000-000000000000\",\n"
        "        \"message\": \"bad \\\"tag\\\"\\nhere\",\n"
        "        \"name\": \"CommandLineArgsError\",\n"
        "        \"owner\": \"tarno undo\",\n"
        "        \"severity\": \"FATAL\"\n"
        "    }\n"
        "]";
    EXPECT_EQ(Utility::AlarmsJsonText({alarm}, "tarno undo"), expected);

    alarm.owner = "someone";
    // An owner already set on the alarm takes precedence over the one passed in.
    EXPECT_THAT(Utility::AlarmsJsonText({alarm}, "tarno undo"), HasSubstr("\"owner\": \"someone\""));
}

TEST(AlarmsJsonText, KeepsUtf8AndReplacesInvalidBytes)
{
    const Alarm alarm{"n", "caf\xc3\xa9 \xff", "FATAL", "", ""};
    const std::string text = Utility::AlarmsJsonText({alarm}, "");
    // Valid UTF-8 (the é) is kept as is, and the lone byte 0xff becomes U+FFFD, encoded as EF BF
    // BD, so the text still parses as JSON.
    EXPECT_THAT(text, HasSubstr("caf\xc3\xa9 \xef\xbf\xbd"));
    EXPECT_TRUE(nlohmann::json::accept(text));
}

TEST(Alarm, IdsAreFreshVersion4Uuids)
{
    const Alarm first{"n", "m", "FATAL", "", ""};
    const Alarm second{"n", "m", "FATAL", "", ""};
    ASSERT_EQ(first.id.size(), 36u);
    // In a version 4 UUID the character at index 14 is the version digit '4', and the one at index
    // 19 holds the variant, one of 8, 9, a or b.
    EXPECT_EQ(first.id[14], '4');
    EXPECT_THAT(std::string(1, first.id[19]), ::testing::AnyOf("8", "9", "a", "b"));
    EXPECT_NE(first.id, second.id);
    EXPECT_TRUE(first.owner.empty());
}

TEST(AlarmsFileWriter, ReplacesTheFileAndReportsAnUnwritableOne)
{
    const CLI_v2::Interface interface {
        "tarno split", "", "1"
    };
    const Veskor::TestSupport::TempDir folder;
    const auto path = folder.Path() / "alarms";
    {
        std::ofstream old{path};
        // The old content is longer than nothing at all, so a parse of the new file fails if
        // leftover bytes from it remain.
        old << "old content that is longer than nothing";
    }
    CLI_v2::AlarmsFileWriter{path.string(), interface}(Alarm{"n", "m", "FATAL", "", "std::exception"});
    const auto json = nlohmann::json::parse(ReadFile(path));
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0]["owner"], "tarno split");
    EXPECT_EQ(json[0]["exception"], "std::exception");

    // A path in a folder that does not exist logs the system reason for the failure and throws
    // nothing.
    EXPECT_EQ(WriteLogged("/nonexistent-dir/alarms.json"),
              "operator() Could not rewrite alarms JSON to /nonexistent-dir/alarms.json: No such file or directory\n");
}

// A failed write never removes what the run did not create: not a symbolic link, not a device,
// not the file that was there before, and it leaves no temporary file behind.
TEST(AlarmsFileWriter, AFailedWriteRemovesNothingItDidNotCreate)
{
    namespace fs = std::filesystem;
    const Veskor::TestSupport::TempDir folder;
    const fs::path& directory = folder.Path();
    // A full-disk device of our own, where we may make one (as root), so that a faulty writer
    // can harm only the copy; the device rows are left out elsewhere, never given the system's.
    const auto full = directory / "full";
    // mknod succeeds only with enough privilege. Otherwise the device cases are skipped and the
    // final listing expects no device names.
    const bool ownDevice = ::mknod(full.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) == 0;
    if (ownDevice) fs::create_symlink(full, directory / "link-to-full");
    fs::create_directory(directory / "a-directory");
    {
        std::ofstream{directory / "kept.json"} << "old";
    }
    fs::create_symlink("kept.json", directory / "link-to-kept");
    fs::create_symlink("not-there-yet.json", directory / "dangling");

    struct Case
    {
        std::string name;
        std::string reason;  // empty: written
    };
    Veskor::TestSupport::MakeSocket(directory / "socket");
    fs::create_symlink("socket", directory / "link-to-socket");
    // A FIFO with no reader: the expected reason is "No such device or address" rather than a
    // hang.
    ASSERT_EQ(::mkfifo((directory / "unread").c_str(), 0644), 0);
    std::vector<Case> cases = {
        {(directory / "a-directory").string(), "it is a folder (Is a directory)"},
        {(directory / "socket").string(), "it is a socket (No such device or address)"},
        {(directory / "link-to-socket").string(), "it is a symbolic link to a socket (No such device or address)"},
        {(directory / "unread").string(),
         "it is a named pipe (FIFO) that no program reads (No such device or address)"},
        {(directory / "link-to-kept").string(), ""},
        {(directory / "dangling").string(), ""},
    };
    if (ownDevice) {
        cases.push_back({full.string(), "No space left on device"});
        cases.push_back({(directory / "link-to-full").string(), "No space left on device"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = WriteLogged(c.name);
        if (c.reason.empty()) {
            EXPECT_EQ(log, "");
        } else {
            EXPECT_EQ(log, "operator() Could not rewrite alarms JSON to " + c.name + ": " + c.reason + "\n");
        }
    }
    if (ownDevice) {
        EXPECT_TRUE(fs::is_character_file(full));
        EXPECT_TRUE(fs::is_symlink(directory / "link-to-full"));
    }
    EXPECT_TRUE(fs::is_directory(directory / "a-directory"));
    // Links stay links; what they name is replaced.
    EXPECT_TRUE(fs::is_symlink(directory / "link-to-kept"));
    EXPECT_TRUE(fs::is_symlink(directory / "dangling"));
    EXPECT_EQ(nlohmann::json::parse(ReadFile(directory / "kept.json")).size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(ReadFile(directory / "not-there-yet.json")).size(), 1u);

    // A write cut short by a file-size limit keeps the old file whole and leaves no temporary one.
    {
        // With SIGXFSZ ignored, exceeding the size limit makes the write fail with "File too
        // large" instead of ending the process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        // 16 bytes lets the 3-byte "old" be written but not the alarm JSON, so the writer's own
        // write is cut short.
        small.rlim_cur = 16;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        {
            std::ofstream{directory / "kept.json"} << "old";
        }
        const std::string log = WriteLogged((directory / "kept.json").string());
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(log, "operator() Could not rewrite alarms JSON to " + (directory / "kept.json").string() +
                           ": File too large\n");
        // The old file must be whole, showing that the writer never truncated it in place.
        EXPECT_EQ(ReadFile(directory / "kept.json"), "old");
    }
    std::vector<std::string> entries;
    // The folder must hold exactly the entries this test made. An extra name would be a temporary
    // file left behind, and a missing one would be something removed.
    for (const auto& entry : fs::directory_iterator{directory}) entries.push_back(entry.path().filename());
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> expected{"a-directory",    "dangling",           "kept.json", "link-to-kept",
                                      "link-to-socket", "not-there-yet.json", "socket",    "unread"};
    if (ownDevice) {
        expected.push_back("full");
        expected.push_back("link-to-full");
        // The device names sort among the others, so the list is sorted again after adding them.
        std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(entries, expected);
}

// A block device is never opened, under its own name or through links: it may have come to stand
// at the name after the program checked it.
TEST(AlarmsFileWriter, NeverOpensABlockDevice)
{
    namespace fs = std::filesystem;
    const Veskor::TestSupport::TempDir folder;
    const fs::path disk = folder.Path() / "disk";
    // A device number no driver serves: opening it fails, so even a faulty writer writes nothing.
    if (::mknod(disk.c_str(), S_IFBLK | 0600, ::makedev(240, 0)) != 0) {
        GTEST_SKIP() << "no block device can be made here: " << std::strerror(errno);
    }
    fs::create_symlink("disk", folder.Path() / "to-disk");
    // Both the device itself and a link to it must be refused with the same "never written" reason
    // naming what was found.
    for (const auto& [name, kind] : {std::pair{disk, "a block device"},
                                     std::pair{folder.Path() / "to-disk", "a symbolic link to a block device"}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(WriteLogged(name.string()), "operator() Could not rewrite alarms JSON to " + name.string() +
                                                  ": it is " + kind + ", which is never written\n");
    }
    // After both attempts the device and the link are still in place and unchanged in kind.
    EXPECT_TRUE(fs::is_block_file(disk));
    EXPECT_TRUE(fs::is_symlink(folder.Path() / "to-disk"));
}
