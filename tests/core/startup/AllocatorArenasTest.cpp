#include <gtest/gtest.h>
#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/startup/AllocatorArenas.h"
#include "core/utility/Sanitizers.h"
#include "tests/support/Process.h"

namespace {

using Veskor::TestSupport::Process;
using Veskor::TestSupport::ProcessOptions;
using Veskor::Utility::ArenasFor;
using Veskor::Utility::kArenaBytes;
using Veskor::Utility::kRoomBeforeArenas;

constexpr std::uint64_t kKiB = 1024;

TEST(AllocatorArenas, OneForEachProcessorWithoutALimitAndOnlyWhatTheRoomTakesUnderOne)
{
    struct Case
    {
        std::optional<std::uint64_t> limit;
        unsigned processors;
        int arenas;
    };
    const Case cases[] = {
        {std::nullopt, 8, 8},
        {std::nullopt, 64, 64},
        {std::nullopt, 0, 1},
        // The limits of the clusters' jobs and of the runs that used to fail between two that passed.
        {std::uint64_t{60000} * kKiB, 8, 1},
        {std::uint64_t{160000} * kKiB, 8, 1},
        {std::uint64_t{260000} * kKiB, 8, 1},
        {std::uint64_t{512000} * kKiB, 8, 3},
        {std::uint64_t{512000} * kKiB, 1, 1},
        {kRoomBeforeArenas, 8, 1},
        {kRoomBeforeArenas + kArenaBytes - 1, 8, 1},
        {kRoomBeforeArenas + kArenaBytes, 8, 2},
        {std::uint64_t{1} << 40, 8, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ArenasFor(c.limit, c.processors), c.arenas)
            << (c.limit ? std::to_string(*c.limit) : "no limit") << ", " << c.processors << " processors";
    }
}

// Under any limit the arenas beyond the main one leave the run the room it keeps before them (or
// the whole limit, where that is less), and a higher limit never takes one away: a run that fits
// under a limit fits under every higher one.
TEST(AllocatorArenas, ArenasNeverTakeTheRoomARunKeeps)
{
    for (const unsigned processors : {1U, 2U, 8U, 64U}) {
        int arenasBefore = 1;
        for (std::uint64_t limit = 0; limit <= (std::uint64_t{8} << 30); limit += std::uint64_t{1} << 20) {
            const int arenas = ArenasFor(limit, processors);
            ASSERT_GE(arenas, arenasBefore) << limit;
            ASSERT_LE(arenas, static_cast<int>(processors));
            const std::uint64_t taken = static_cast<std::uint64_t>(arenas - 1) * kArenaBytes;
            ASSERT_GE(limit - taken, std::min(limit, kRoomBeforeArenas))
                << limit << ", " << processors << " processors";
            arenasBefore = arenas;
        }
    }
}

// The C library's allocator gives each new thread an arena of its own while it may make more (an
// ended thread's goes to the next): the arenas this process has once `threads` threads have each
// allocated at once, counted in the allocator's own report (one <heap> element for each).
int ArenasMadeFor(int threads)
{
    std::latch allocated{threads};
    std::vector<std::thread> started;
    for (int i = 0; i < threads; ++i) {
        started.emplace_back([&allocated] {
            void* volatile block = std::malloc(4096);
            allocated.arrive_and_wait();
            std::free(block);
        });
    }
    for (std::thread& thread : started) thread.join();
    char* text = nullptr;
    std::size_t size = 0;
    FILE* report = ::open_memstream(&text, &size);
    if (report == nullptr || ::malloc_info(0, report) != 0) return -1;
    std::fclose(report);
    int heaps = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++heaps;
    std::free(text);
    return heaps;
}

// With TARNO_TEST_ARENAS_CHILD set, this program is the process of its own that the test below
// starts under a limit: it says how many arenas it made, and ends before any test runs.
class ArenasChild : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (std::getenv("TARNO_TEST_ARENAS_CHILD") == nullptr) return;
        std::printf("arenas=%d\n", ArenasMadeFor(16));
        std::fflush(stdout);
        std::_Exit(0);
    }
};

// GoogleTest owns what it is given.
[[maybe_unused]] ::testing::Environment* const kArenasChild =
    ::testing::AddGlobalTestEnvironment(std::make_unique<ArenasChild>().release());

// What the programs set at their start, seen in a process: under a limit of 150,000 KiB, where runs
// at -j 8 failed once the allocator had made a second arena, it makes none; under 600 MiB as many
// as the room past the run's own takes; without a limit one for each processor.
TEST(AllocatorArenasInAProcess, EachProgramMakesTheArenasItsLimitLeavesRoomFor)
{
#if defined(TARNO_ADDRESS_SANITIZER) || defined(TARNO_THREAD_SANITIZER)
    GTEST_SKIP() << "the sanitizers bring an allocator of their own";
#endif
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const auto processors = static_cast<unsigned>(CPU_COUNT(&allowed));
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const std::optional<std::uint64_t> limit :
         {std::optional<std::uint64_t>{std::uint64_t{150000} * kKiB},
          std::optional<std::uint64_t>{std::uint64_t{600} << 20}, std::optional<std::uint64_t>{}}) {
        ProcessOptions options;
        options.addressSpaceLimit = limit;
        options.environment = {"TARNO_TEST_ARENAS_CHILD=1"};
        Process child{{self}, options};
        const auto result = child.Wait(Veskor::TestSupport::kTestDeadline);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        // 16 threads and the main one: more than any count expected here but for 17 processors and up.
        const int expected = std::min(ArenasFor(limit, processors), 17);
        EXPECT_NE(result.output.find("arenas=" + std::to_string(expected) + "\n"), std::string::npos)
            << (limit ? std::to_string(*limit) : "no limit") << ", " << processors << " processors:\n"
            << result.output;
    }
}

}  // namespace
