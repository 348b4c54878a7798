#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/logging/Logger.h"
#include "core/utility/ResourceLimits.h"
#include "core/utility/Sanitizers.h"
#include "src/tools/run/OrderedRun.h"
#include "tests/support/Process.h"
#include "tests/support/Threads.h"

namespace Veskor::Deconcat {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using TestSupport::FinishInReverse;

using Chunk = std::vector<int>;
using TestRun = OrderedRun<Chunk>;

// Lines of the current logger, each "context message", read once the logger is gone.
class CapturedLog
{
public:
    CapturedLog() : logger_{std::make_unique<Logging::Logger>(out_, config_)}
    {
        Logging::Logger::SetCurrentInstance(logger_.get());
    }
    ~CapturedLog() { Logging::Logger::SetCurrentInstance(nullptr); }

    std::vector<std::string> Lines()
    {
        logger_.reset();
        std::vector<std::string> lines;
        std::istringstream in{out_.str()};
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    Logging::LoggerConfig config_{Logging::LogLevel::INFO, "", " ", Logging::LOG_FIELD_CONTEXT};
    std::ostringstream out_;
    std::unique_ptr<Logging::Logger> logger_;
};

RunShape Shape(bool serial, uint32_t threads = 4,
               RunLogTexts texts = {.labelWidth = 13, .writerContext = "TestWriter", .progressSuffix = " reads"})
{
    return RunShape{serial, threads, texts};
}

const auto kSame = [](Chunk chunk) { return chunk; };
using Feed = ChunkFeed<Chunk, Chunk, decltype(kSame)>;

// The written chunks, in the order the writer got them; each counts one read per number and the
// numbers as bases.
struct Written
{
    std::vector<Chunk> chunks;
    std::thread::id writerThread;

    TestRun::Writer Writer()
    {
        return [this](Chunk& chunk) {
            writerThread = std::this_thread::get_id();
            chunks.push_back(chunk);
            WrittenCount count;
            for (const int n : chunk) {
                ++count.reads;
                count.bases += n;
            }
            return count;
        };
    }
};

TEST(OrderedRunTest, ResultsAreWrittenInSubmissionOrderWhateverOrderTasksFinishIn)
{
    for (const bool serial : {false, true}) {
        Written written;
        std::vector<Chunk> submitted;
        // In parallel, within each run of four tasks (one per worker) later tasks finish first;
        // serially each task ends before the next is submitted.
        FinishInReverse order{8, serial ? 1 : 4};
        const auto task = [&order](Chunk chunk) {
            order.Finish(chunk.front() / 10);
            return chunk;
        };
        const WrittenCount totals = TestRun::Run(Shape(serial), written.Writer(), [&](TestRun& run) {
            for (int k = 0; k < 8; ++k) {
                submitted.push_back({10 * k, 10 * k + 1});
                run.Submit(task, Chunk{submitted.back()});
            }
        });
        EXPECT_EQ(written.chunks, submitted) << serial;
        EXPECT_EQ(totals.reads, 16) << serial;
        EXPECT_EQ(totals.bases, 2 * (0 + 10 + 20 + 30 + 40 + 50 + 60 + 70) + 8) << serial;
        // Serially the runner writes each result itself, on its own thread.
        EXPECT_EQ(written.writerThread == std::this_thread::get_id(), serial);
    }
}

// What ends the parallel phase early: a task, the reader or the writer. Whichever it is, the
// first error leaves Run only after every thread of the run has ended, and the writer's end lines
// are logged all the same.
TEST(OrderedRunTest, TheFirstErrorLeavesAfterEveryThreadOfTheRunHasEnded)
{
    struct Case
    {
        const char* name;
        int failingTask;    // -1: none
        int failingRead;    // -1: none
        int failingWrite;   // -1: none
        const char* error;  // the error reported
    };
    const std::vector<Case> cases = {
        {"task", 3, -1, -1, "task 3 failed"},
        {"read", -1, 5, -1, "read 5 failed"},
        {"write", -1, -1, 2, "write 2 failed"},
        // The writer fails first: the next Submit meets its error, before the reader fails.
        {"write, then read", -1, 40, 0, "write 0 failed"},
    };
    for (const Case& c : cases) {
        for (const bool serial : {false, true}) {
            CapturedLog log;
            // The run's own threads, those made once it began (the producer runs after them),
            // must all have ended when Run returns or throws. Threads made before it may end on
            // their own time meanwhile.
            const std::set<pid_t> before = TestSupport::ThreadIds();
            std::set<pid_t> runThreads;
            std::vector<int> writtenChunks;
            const auto task = [&c](Chunk chunk) {
                if (chunk.front() == c.failingTask) {
                    throw std::runtime_error{"task " + std::to_string(c.failingTask) + " failed"};
                }
                return chunk;
            };
            std::promise<void> writeFailing;
            const TestRun::Writer write = [&](Chunk& chunk) {
                if (chunk.front() == c.failingWrite) {
                    writeFailing.set_value();
                    throw std::runtime_error{"write " + std::to_string(c.failingWrite) + " failed"};
                }
                writtenChunks.push_back(chunk.front());
                return WrittenCount{1, 1};
            };
            const auto produce = [&](TestRun& run) {
                std::ranges::set_difference(TestSupport::ThreadIds(), before,
                                            std::inserter(runThreads, runThreads.end()));
                for (int k = 0; k < 50; ++k) {
                    if (k == c.failingRead) throw std::runtime_error{"read " + std::to_string(k) + " failed"};
                    run.Submit(task, Chunk{k});
                    // The writer fails before the reader reads on: the queue, full long before
                    // the read that fails, holds the reader until the writer's error stops it.
                    if (c.failingWrite == 0 && k == 0) writeFailing.get_future().wait();
                }
            };
            EXPECT_THAT([&] { TestRun::Run(Shape(serial), write, produce); },
                        ::testing::ThrowsMessage<std::runtime_error>(c.error))
                << c.name << (serial ? " serially" : "");
            EXPECT_EQ(runThreads.empty(), serial) << c.name;
            EXPECT_THAT(TestSupport::RunningThreads(runThreads), ElementsAre()) << c.name;
            // Everything before the failing chunk is written, nothing after it.
            const int firstFailure = c.failingTask >= 0    ? c.failingTask
                                     : c.failingWrite >= 0 ? c.failingWrite
                                                           : c.failingRead;
            std::vector<int> expected;
            for (int k = 0; k < firstFailure; ++k) expected.push_back(k);
            EXPECT_EQ(writtenChunks, expected) << c.name << (serial ? " serially" : "");
            const std::vector<std::string> lines = log.Lines();
            if (serial) {
                EXPECT_THAT(lines, ElementsAre()) << c.name;
            } else {
                EXPECT_THAT(lines, ::testing::Contains(HasSubstr("TestWriter Output Reads : "))) << c.name;
            }
        }
    }
}

// A feed's progress and the serial count line are the serial run's: in parallel the writer's
// progress thread and end lines tell the counts.
TEST(OrderedRunTest, ParallelRunLogsProgressAndTheWriterEndLinesLast)
{
    CapturedLog log;
    Written written;
    const RunLogTexts texts{
        .labelWidth = 13, .writerContext = "TestWriter", .progressSuffix = " reads", .serialLabelWidth = 17};
    const auto start = std::chrono::steady_clock::now();
    TestRun::Run(Shape(false, 2, texts), written.Writer(), [](TestRun& run) {
        Feed feed{run, kSame, 5, ChunkLimit::UNITS, FeedProgress::LOGGED};
        feed.Add(1000, 0, [](Chunk& chunk) { chunk.push_back(1000); });
        feed.Add(500, 0, [](Chunk& chunk) { chunk.push_back(500); });
        feed.Flush();
    });
    const auto took = std::chrono::steady_clock::now() - start;
    const std::vector<std::string> lines = log.Lines();
    ASSERT_GE(lines.size(), 3U);
    // Progress lines before the three end lines: one for each whole second the run took (however
    // busy the machine, it may take seconds), and one more at most, at the end, with the final
    // counts: that one alone when the run took less than a second.
    const std::size_t progress = lines.size() - 3;
    EXPECT_LE(progress, 1 + static_cast<std::size_t>(std::chrono::floor<std::chrono::seconds>(took).count()));
    for (std::size_t k = 0; k < progress; ++k) {
        EXPECT_THAT(lines[k], ::testing::MatchesRegex("operator\\(\\) [0-9]+ reads / .+"));
    }
    if (progress > 0 && took < std::chrono::seconds{1}) {
        EXPECT_EQ(lines[0], "operator() 2 reads / 1.5 KBases");
    }
    EXPECT_EQ(lines[lines.size() - 3], "TestWriter Output Reads : 2");
    EXPECT_EQ(lines[lines.size() - 2], "TestWriter Yield        : 1.5 KBases");
    EXPECT_THAT(lines.back(), ::testing::StartsWith("TestWriter Throughput   : "));
}

// The weight a feed has taken is logged before each unit when it is a multiple of 100, once
// however often it comes (undo weighs a unit by the reads it holds, and a unit may hold none); a
// quiet feed logs nothing. A complete run then logs the count line its texts ask for.
TEST(OrderedRunTest, SerialRunLogsEveryHundredthWeightOnceAndItsCountLine)
{
    for (const std::size_t countWidth : {std::size_t{0}, std::size_t{17}}) {
        CapturedLog log;
        Written written;
        const RunLogTexts texts{.labelWidth = 16,
                                .writerContext = "TestWriter",
                                .progressSuffix = " reads",
                                .serialLabelWidth = countWidth};
        const WrittenCount totals = TestRun::Run(Shape(true, 4, texts), written.Writer(), [](TestRun& run) {
            Feed feed{run, kSame, 5, ChunkLimit::WEIGHT_AND_UNITS, FeedProgress::LOGGED};
            // Weights 0, 50, 0, 50, ...: the weight stands still at every multiple of 100.
            for (int unit = 0; unit < 10; ++unit) {
                feed.Add(unit % 2 == 0 ? 0 : 50, 0, [unit](Chunk& chunk) { chunk.push_back(unit); });
            }
            EXPECT_EQ(feed.Weight(), 250);
            Feed quiet{run, kSame, 5, ChunkLimit::UNITS};
            for (int unit = 0; unit < 200; ++unit) quiet.Add(1, 0, [](Chunk& chunk) { chunk.push_back(0); });
        });
        std::vector<std::string> expected{"RunnerSubroutine 0 reads", "RunnerSubroutine 100 reads",
                                          "RunnerSubroutine 200 reads"};
        if (countWidth > 0) expected.emplace_back("RunnerSubroutine Output Reads     : 210");
        EXPECT_THAT(log.Lines(), ElementsAreArray(expected)) << countWidth;
        EXPECT_EQ(totals.reads, 210);
        EXPECT_EQ(written.chunks.size(), 210U);
    }
}

// Under an address-space limit the chunks in flight hold a share of the room the limit leaves
// as the run starts; without one, only the chunk count holds the reader back. The writer holds
// the first result until every other thread sleeps: by then the reader has added every unit, or,
// under the limit, two, the second of which waits for the first chunk's bytes. In a child, where
// the limit stays; AddressSanitizer's allocator reserves far more address space than it leaves.
TEST(OrderedRunTest, UnderAnAddressSpaceLimitTheChunksInFlightHoldABudgetOfBytes)
{
#if defined(TARNO_ADDRESS_SANITIZER)
    GTEST_SKIP() << "AddressSanitizer does not run under an address-space limit";
#else
    // 2 GiB of room gives about 256 MiB: one chunk of 160 MiB fits, two do not.
    constexpr std::uint64_t kRoomKiB = std::uint64_t{2} << 20;
    constexpr std::uint64_t kChunkBytes = std::uint64_t{160} << 20;
    for (const bool limited : {false, true}) {
        const int status = TestSupport::RunInChild([limited] {
            if (limited) {
                const rlimit limit{(Utility::MappedKiB().value() + kRoomKiB) * 1024, RLIM_INFINITY};
                if (::setrlimit(RLIMIT_AS, &limit) != 0) return 100;
            }
            std::atomic<int> added{0};
            int addedWhenAsleep = 0;
            std::promise<void> open;
            const std::shared_future<void> opened = open.get_future().share();
            std::vector<Chunk> chunks;
            std::thread observer{[&] {
                TestSupport::WaitUntilOtherThreadsSleep();
                addedWhenAsleep = added.load();
                open.set_value();
            }};
            const TestRun::Writer writer = [&](Chunk& chunk) {
                opened.wait();
                chunks.push_back(chunk);
                return WrittenCount{};
            };
            TestRun::Run(Shape(false, 4), writer, [&](TestRun& run) {
                Feed feed{run, kSame, 1, ChunkLimit::UNITS};
                for (int unit = 0; unit < 4; ++unit) {
                    feed.Add(1, kChunkBytes, [unit](Chunk& chunk) { chunk.push_back(unit); });
                    ++added;
                }
                feed.Flush();
            });
            observer.join();
            const bool inOrder = chunks == std::vector<Chunk>{{0}, {1}, {2}, {3}};
            return inOrder ? addedWhenAsleep : 10 + addedWhenAsleep;
        });
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), limited ? 2 : 4)
            << (limited ? "limited" : "unlimited") << "; units added, 10 more where the chunks came out of order";
    }
#endif
}

// A run's budget of bytes in flight: none without a limit, an eighth of the room under one, and at
// least a byte, so that with no room left a chunk still goes alone.
TEST(OrderedRunTest, TheBytesInFlightFollowTheRoomUnderALimit)
{
    EXPECT_EQ(RunShape::BytesInFlight(std::nullopt), 0U);
    EXPECT_EQ(RunShape::BytesInFlight(0), 1U);
    EXPECT_EQ(RunShape::BytesInFlight(100), 12800U);
    EXPECT_EQ(RunShape::BytesInFlight(std::uint64_t{1} << 30), std::uint64_t{1} << 37);
}

// Units gathered into chunks: a chunk goes before the unit it has no room for, never empty;
// serially each unit is a chunk of its own. By units, a chunk size of 0 or less never closes a
// chunk; by weight and units, 0 sends every unit alone and a negative size never closes one.
TEST(ChunkFeedTest, ChunksCloseWhereTheLimitSaysAndSeriallyAtEveryUnit)
{
    struct Case
    {
        bool serial;
        ChunkLimit limit;
        int chunkSize;
        std::vector<Chunk> chunks;
    };
    // The units 0 to 4 weigh 1, 3, 0, 2, 1.
    const std::vector<Case> cases = {
        {false, ChunkLimit::UNITS, 2, {{0, 1}, {2, 3}, {4}}},
        {false, ChunkLimit::UNITS, 5, {{0, 1, 2, 3, 4}}},
        {false, ChunkLimit::UNITS, 0, {{0, 1, 2, 3, 4}}},
        {false, ChunkLimit::UNITS, -1, {{0, 1, 2, 3, 4}}},
        {true, ChunkLimit::UNITS, 2, {{0}, {1}, {2}, {3}, {4}}},
        // Unit 1: 3 + 1 > 3; unit 2: 0 + 1 fits; unit 3: 2 + 2 > 3; unit 4: 1 + 1 fits.
        {false, ChunkLimit::WEIGHT_AND_UNITS, 3, {{0}, {1, 2}, {3, 4}}},
        {false, ChunkLimit::WEIGHT_AND_UNITS, 0, {{0}, {1}, {2}, {3}, {4}}},
        {false, ChunkLimit::WEIGHT_AND_UNITS, -1, {{0, 1, 2, 3, 4}}},
        {true, ChunkLimit::WEIGHT_AND_UNITS, 100, {{0}, {1}, {2}, {3}, {4}}},
    };
    const std::vector<int64_t> weights{1, 3, 0, 2, 1};
    for (const Case& c : cases) {
        Written written;
        TestRun::Run(Shape(c.serial, 3), written.Writer(), [&](TestRun& run) {
            Feed feed{run, kSame, c.chunkSize, c.limit};
            for (int unit = 0; unit < 5; ++unit) {
                feed.Add(weights[static_cast<std::size_t>(unit)], 0, [unit](Chunk& chunk) { chunk.push_back(unit); });
            }
            feed.Flush();
            feed.Flush();
            EXPECT_EQ(feed.Weight(), 7);
        });
        EXPECT_THAT(written.chunks, ElementsAreArray(c.chunks))
            << c.chunkSize << (c.limit == ChunkLimit::UNITS ? " by units" : " by weight")
            << (c.serial ? " serially" : "");
    }
}

}  // namespace
}  // namespace Veskor::Deconcat
