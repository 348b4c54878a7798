#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
    const AlarmException byDefault{"f.cpp", "Stitch", 1, "m", "FATAL", "", ""};
    EXPECT_EQ(byDefault.ErrorType(), "CommandLineArgsError");

    EXPECT_EQ(Utility::AlarmErrorKindName(AlarmErrorKind::BarcodeError), "BarcodeError");
    EXPECT_EQ(Utility::AlarmErrorKindName(AlarmErrorKind::ChemistryModelError), "ChemistryModelError");
    EXPECT_EQ(Utility::AlarmErrorKindName(AlarmErrorKind::FileNotFoundError), "FileNotFoundError");
    EXPECT_EQ(Utility::AlarmErrorKindName(static_cast<AlarmErrorKind>(5)), "");
}

TEST(AlarmsJsonText, ExactLayout)
{
    Alarm alarm{"CommandLineArgsError", "bad \"tag\"\nhere", "FATAL", "not written", ""};
    alarm.id = "00000000-0000-4000-8000-000000000000";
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
    EXPECT_THAT(Utility::AlarmsJsonText({alarm}, "tarno undo"), HasSubstr("\"owner\": \"someone\""));
}

TEST(AlarmsJsonText, KeepsUtf8AndReplacesInvalidBytes)
{
    const Alarm alarm{"n", "caf\xc3\xa9 \xff", "FATAL", "", ""};
    const std::string text = Utility::AlarmsJsonText({alarm}, "");
    EXPECT_THAT(text, HasSubstr("caf\xc3\xa9 \xef\xbf\xbd"));
    EXPECT_TRUE(nlohmann::json::accept(text));
}

TEST(Alarm, IdsAreFreshVersion4Uuids)
{
    const Alarm first{"n", "m", "FATAL", "", ""};
    const Alarm second{"n", "m", "FATAL", "", ""};
    ASSERT_EQ(first.id.size(), 36u);
    EXPECT_EQ(first.id[14], '4');
    EXPECT_THAT(std::string(1, first.id[19]), ::testing::AnyOf("8", "9", "a", "b"));
    EXPECT_NE(first.id, second.id);
    EXPECT_TRUE(first.owner.empty());
}

TEST(AlarmsFileWriter, ReplacesTheFileAndReportsAnUnwritableOne)
{
    const CLI_v2::Interface interface{"tarno split", "", "1"};
    const Veskor::TestSupport::TempDir folder;
    const auto path = folder.Path() / "alarms";
    {
        std::ofstream old{path};
        old << "old content that is longer than nothing";
    }
    CLI_v2::AlarmsFileWriter{path.string(), interface}(Alarm{"n", "m", "FATAL", "", "std::exception"});
    const auto json = nlohmann::json::parse(ReadFile(path));
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0]["owner"], "tarno split");
    EXPECT_EQ(json[0]["exception"], "std::exception");

    std::ostringstream log;
    {
        Logging::Logger logger{log, Logging::LoggerConfig{Logging::LogLevel::INFO, "", " ", Logging::LOG_FIELD_CONTEXT}};
        Logging::Logger::SetCurrentInstance(&logger);
        CLI_v2::AlarmsFileWriter{"/nonexistent-dir/alarms.json", interface}(Alarm{"n", "m", "FATAL", "", ""});
    }
    EXPECT_EQ(log.str(), "operator() Could not rewrite alarms JSON to /nonexistent-dir/alarms.json\n");
}
