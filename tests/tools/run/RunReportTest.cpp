/*
 * Checks the end-of-run report: the throughput rate, the padding of labels, and the lines
 * LogEndOfRun writes through the current logger.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/logging/Logger.h"
#include "src/tools/run/RunReport.h"

namespace Veskor::Deconcat {
namespace {

TEST(RunReportTest, ThroughputCountsARunShorterThanAMillisecondAsOne)
{
    // Time is in nanoseconds, and anything up to a millisecond counts as one: 5000 bases per ms
    // times 60000 ms is 300,000,000.
    EXPECT_EQ(BasesPerMinute(5000, 0), 300000000);
    EXPECT_EQ(BasesPerMinute(5000, 999999), 300000000);
    EXPECT_EQ(BasesPerMinute(5000, 1000000), 300000000);
    // Just over 60,000 ms still comes out at the 5000 bases themselves.
    EXPECT_EQ(BasesPerMinute(5000, 60'000'999'999), 5000);
    EXPECT_EQ(BasesPerMinute(0, 0), 0);
}

TEST(RunReportTest, LabelsArePaddedToTheToolsWidth)
{
    // The label is padded with spaces to the width, then ": " follows: here 12 letters go to 13.
    EXPECT_EQ(RunLabel("Output Reads", 13), "Output Reads : ");
    EXPECT_EQ(RunLabel("Yield", 16), "Yield           : ");
    EXPECT_EQ(RunLabel("Stitched Reads", 16), "Stitched Reads  : ");
    // A label longer than the width gets no padding at all.
    EXPECT_EQ(RunLabel("A name longer than the width", 4), "A name longer than the width: ");
}

TEST(RunReportTest, EndOfRunLinesComeInOrderWithTheToolsLabels)
{
    std::ostringstream out;
    {
        Logging::Logger logger{out,
                               Logging::LoggerConfig{Logging::LogLevel::INFO, "", " ", Logging::LOG_FIELD_CONTEXT}};
        Logging::Logger::SetCurrentInstance(&logger);
        LogEndOfRun(RunLogTexts{.labelWidth = 16, .writerContext = "W"}, {{"Input Reads", 7}, {"Stitched Reads", -3}},
                    MonotonicNanoseconds());
        Logging::Logger::SetCurrentInstance(nullptr);
    }
    std::vector<std::string> lines;
    std::istringstream in{out.str()};
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5U);
    // The lines carry the context RunnerSubroutine rather than W, and counts come first, in the
    // given order, with a negative count printed as it is.
    EXPECT_EQ(lines[0], "RunnerSubroutine Input Reads     : 7");
    EXPECT_EQ(lines[1], "RunnerSubroutine Stitched Reads  : -3");
    EXPECT_THAT(lines[2], ::testing::StartsWith("RunnerSubroutine Run Time        : "));
    EXPECT_THAT(lines[3], ::testing::StartsWith("RunnerSubroutine CPU Time        : "));
    EXPECT_THAT(lines[4], ::testing::MatchesRegex("RunnerSubroutine Peak RSS        : [0-9]+\\.[0-9]{3} GB"));
}

}  // namespace
}  // namespace Veskor::Deconcat
