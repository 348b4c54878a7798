#include "core/parallel/WorkQueue.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/utility/ResourceLimits.h"
#include "core/utility/Sanitizers.h"
#include "core/utility/ThreadStart.h"
#include "tests/core/parallel/Watchdog.h"
#include "tests/support/ExpectError.h"
#include "tests/support/Process.h"
#include "tests/support/Threads.h"

using Veskor::Parallel::WorkQueue;
using Veskor::Testing::Watchdog;
using Veskor::TestSupport::ErrorMessageOf;
using Veskor::TestSupport::FinishInReverse;
using Veskor::TestSupport::WaitUntilOtherThreadsSleep;

namespace {

// Runs the consumer loop on its own thread, collecting every result in arrival order.
template <typename T>
std::future<std::vector<T>> StartConsumer(WorkQueue<T>& queue)
{
    return std::async(std::launch::async, [&queue] {
        std::vector<T> seen;
        while (queue.Consume([&seen](T value) { seen.push_back(std::move(value)); })) {
        }
        return seen;
    });
}

std::vector<int> Iota(int n)
{
    std::vector<int> values(n);
    std::iota(values.begin(), values.end(), 0);
    return values;
}

// A gate that tasks wait on until the test opens it.
class Gate
{
public:
    void Open() { promise_.set_value(); }
    void Wait() const { opened_.wait(); }

private:
    std::promise<void> promise_;
    std::shared_future<void> opened_{promise_.get_future().share()};
};

}  // namespace

TEST(WorkQueue, ResultsArriveInSubmissionOrderWhateverOrderTasksFinish)
{
    const Watchdog watchdog{"submission order"};
    for (uint64_t workers : {1u, 3u, 8u}) {
        WorkQueue<int> queue{workers, 2};
        auto consumer = StartConsumer(queue);
        constexpr int Tasks = 60;
        // Within each run of as many tasks as workers, later tasks finish first.
        FinishInReverse order{Tasks, static_cast<int>(workers)};
        for (int i = 0; i < Tasks; ++i) {
            queue.Submit(
                [&order](int index) {
                    order.Finish(index);
                    return index;
                },
                i);
        }
        queue.Close();
        EXPECT_EQ(consumer.get(), Iota(Tasks)) << workers << " workers";
        queue.Finalize();
    }
}

TEST(WorkQueue, OneWorkerHoldsAtMostTwoTasksAndTwoResults)
{
    const Watchdog watchdog{"capacity"};
    WorkQueue<int> queue{1, 2};
    ASSERT_EQ(queue.Capacity(), 2u);
    std::atomic<int> started{0};
    const auto task = [&started](int index) {
        ++started;
        return index;
    };

    // No consumer yet: the worker runs two tasks, then has no room for a third result.
    for (int i = 0; i < 4; ++i) queue.Submit(task, i);
    std::atomic<bool> fifthSubmitted{false};
    auto producer = std::async(std::launch::async, [&] {
        queue.Submit(task, 4);
        fifthSubmitted = true;
    });

    // Once nothing moves any more, the worker has run two tasks and the fifth Submit waits.
    WaitUntilOtherThreadsSleep();
    EXPECT_EQ(started.load(), 2);
    EXPECT_FALSE(fifthSubmitted.load());

    auto consumer = StartConsumer(queue);
    producer.get();
    EXPECT_TRUE(fifthSubmitted.load());
    queue.Close();
    EXPECT_EQ(consumer.get(), Iota(5));
    queue.Finalize();
}

// Under a byte budget a task's bytes stay held from Submit until the consumer has handled its
// result: a finished task whose result waits still holds them, and the producer waits for room
// unless nothing is held, so that a task larger than the budget goes, alone. Without a budget,
// bytes hold nothing back.
TEST(WorkQueue, AByteBudgetHoldsTheProducerUntilTheConsumerHasHandledAResult)
{
    const Watchdog watchdog{"byte budget"};
    WorkQueue<int> queue{4, 2, 10};
    std::atomic<int> ran{0};
    const auto task = [&ran](int index) {
        ++ran;
        return index;
    };
    queue.SubmitHolding(25, task, 0);  // over the budget, and nothing held: it goes
    std::atomic<int> submitted{1};
    auto producer = std::async(std::launch::async, [&] {
        for (const int i : {1, 2, 3}) {
            queue.SubmitHolding(i == 1 ? 6 : 4, task, i);
            ++submitted;
        }
    });
    // Task 0 has run, its result waits for a consumer, and the 25 bytes keep task 1 back.
    WaitUntilOtherThreadsSleep();
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(submitted.load(), 1);
    EXPECT_EQ(queue.BytesHeld(), 25U);

    // The consumer holds result 0 until the gate opens: taken from the queue, not yet handled.
    Gate gate;
    std::vector<int> seen;
    auto consumer = std::async(std::launch::async, [&] {
        while (queue.Consume([&](int value) {
            if (value == 0) gate.Wait();
            seen.push_back(value);
        })) {
        }
    });
    WaitUntilOtherThreadsSleep();
    EXPECT_EQ(submitted.load(), 1);
    gate.Open();
    producer.get();
    EXPECT_EQ(submitted.load(), 4);
    queue.Close();
    consumer.get();
    queue.Finalize();
    EXPECT_EQ(seen, Iota(4));
    EXPECT_EQ(queue.BytesHeld(), 0U);

    // No budget: four tasks of any size fill the queue without a consumer.
    WorkQueue<int> unbounded{1, 2};
    for (int i = 0; i < 4; ++i) unbounded.SubmitHolding(std::uint64_t{1} << 40, task, i);
    EXPECT_EQ(unbounded.BytesHeld(), 0U);
    auto drained = StartConsumer(unbounded);
    unbounded.Close();
    EXPECT_EQ(drained.get(), Iota(4));
    unbounded.Finalize();
}

// Bytes that fit beside those held go at once: 6 + 4 fill a budget of 10 exactly.
TEST(WorkQueue, TasksThatFitTheByteBudgetTogetherGoTogether)
{
    const Watchdog watchdog{"byte budget filled"};
    WorkQueue<int> queue{2, 2, 10};
    const auto same = [](int index) { return index; };
    queue.SubmitHolding(6, same, 0);
    queue.SubmitHolding(4, same, 1);
    EXPECT_EQ(queue.BytesHeld(), 10U);
    auto consumer = StartConsumer(queue);
    queue.Close();
    EXPECT_EQ(consumer.get(), Iota(2));
    queue.Finalize();
    EXPECT_EQ(queue.BytesHeld(), 0U);
}

TEST(WorkQueue, ItemsInFlightStayBounded)
{
    const Watchdog watchdog{"items in flight"};
    constexpr uint64_t Workers = 3;
    WorkQueue<int> queue{Workers, 2};
    std::atomic<int> handled{0};
    auto consumer = std::async(std::launch::async, [&] {
        while (queue.Consume([&handled](int) {
            std::this_thread::sleep_for(std::chrono::microseconds{200});  // a slow writer
            ++handled;
        })) {
        }
    });
    int maxInFlight = 0;
    for (int i = 0; i < 300; ++i) {
        queue.Submit([](int index) { return index; }, i);
        maxInFlight = std::max(maxInFlight, i + 1 - handled.load());
    }
    queue.Close();
    consumer.get();
    queue.Finalize();
    EXPECT_EQ(handled.load(), 300);
    // Waiting tasks, unconsumed results and the consumer's current batch: capacity each.
    EXPECT_LE(maxInFlight, static_cast<int>(3 * queue.Capacity()));
}

TEST(WorkQueue, CloseWithoutTasksEndsTheConsumerAtOnce)
{
    const Watchdog watchdog{"close without tasks"};
    WorkQueue<int> queue{4, 2};
    queue.Close();
    int calls = 0;
    EXPECT_FALSE(queue.Consume([&calls](int) { ++calls; }));
    EXPECT_FALSE(queue.Consume([&calls](int) { ++calls; }));  // stays finished, does not wait
    EXPECT_EQ(calls, 0);
    queue.Finalize();
}

TEST(WorkQueue, ATaskExceptionReachesTheProducerFromSubmitAndFinalize)
{
    const Watchdog watchdog{"task exception"};
    WorkQueue<int> queue{2, 2};
    Gate gate;
    auto consumer = StartConsumer(queue);
    for (int i = 0; i < 6; ++i) {
        queue.Submit(
            [&gate](int index) {
                if (index == 3) {
                    gate.Wait();  // fail only once every task is submitted
                    throw std::runtime_error{"task 3 failed"};
                }
                return index;
            },
            i);
    }
    gate.Open();
    // The consumer stops at the failed task and sees nothing after it.
    EXPECT_EQ(consumer.get(), Iota(3));
    EXPECT_TRUE(queue.Failed());
    EXPECT_EQ(ErrorMessageOf<std::exception>([&] { queue.Submit([] { return 0; }); }), "task 3 failed");
    EXPECT_EQ(ErrorMessageOf<std::exception>([&] { queue.Finalize(); }), "task 3 failed");
}

TEST(WorkQueue, AFailingConsumerReleasesABlockedProducer)
{
    const Watchdog watchdog{"failing consumer"};
    WorkQueue<int> queue{1, 2};
    auto consumer = std::async(std::launch::async, [&] {
        while (queue.Consume([](int index) {
            if (index == 1) throw std::runtime_error{"write failed"};
        })) {
        }
    });
    // The producer keeps submitting into a full queue: it must be woken by the failure.
    const std::string message = ErrorMessageOf<std::exception>([&] {
        for (int i = 0; i < 1000; ++i) queue.Submit([](int index) { return index; }, i);
    });
    EXPECT_EQ(message, "write failed");
    consumer.get();
    queue.Close();
    EXPECT_EQ(ErrorMessageOf<std::exception>([&] { queue.Finalize(); }), "write failed");
}

TEST(WorkQueue, TheFirstFailedTaskIsTheOneReported)
{
    const Watchdog watchdog{"first failure"};
    WorkQueue<int> queue{4, 2};
    Gate gate;
    auto consumer = StartConsumer(queue);
    // Task 2 fails at once, task 1 only later: submission order decides, not timing.
    queue.Submit([] { return 0; });
    queue.Submit([&gate]() -> int {
        gate.Wait();
        throw std::runtime_error{"task 1 failed"};
    });
    queue.Submit([]() -> int { throw std::runtime_error{"task 2 failed"}; });
    gate.Open();
    EXPECT_EQ(consumer.get(), std::vector<int>{0});
    queue.Close();
    EXPECT_EQ(ErrorMessageOf<std::exception>([&] { queue.Finalize(); }), "task 1 failed");
}

TEST(WorkQueue, TeardownWithoutFinalizeNeitherHangsNorThrows)
{
    const Watchdog watchdog{"teardown"};
    {
        // The producer's own failure path: workers are blocked for room in the results,
        // no consumer runs, and the queue goes out of scope.
        WorkQueue<int> queue{2, 1};
        for (int i = 0; i < 4; ++i) queue.Submit([](int index) { return index; }, i);
    }
    {
        // A stored exception that was never rethrown is dropped by the destructor.
        WorkQueue<int> queue{1, 2};
        queue.Submit([]() -> int { throw std::runtime_error{"never reported"}; });
        queue.Close();
        EXPECT_FALSE(queue.Consume([](int) {}));
    }
    {
        // Workers waiting for tasks that never come.
        WorkQueue<int> queue{4, 2};
    }
}

TEST(WorkQueue, MoveOnlyArgumentsAndResults)
{
    const Watchdog watchdog{"move-only"};
    using Records = std::vector<std::unique_ptr<int>>;
    WorkQueue<Records> queue{2, 2};
    auto consumer = StartConsumer(queue);
    for (int i = 0; i < 10; ++i) {
        Records batch;
        batch.push_back(std::make_unique<int>(i));
        batch.push_back(std::make_unique<int>(i * 10));
        queue.Submit(
            [](Records records, int extra) {
                records.push_back(std::make_unique<int>(extra));
                return records;
            },
            std::move(batch), -i);
    }
    queue.Close();
    const std::vector<Records> results = consumer.get();
    queue.Finalize();
    ASSERT_EQ(results.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(results[i].size(), 3u);
        EXPECT_EQ(*results[i][0], i);
        EXPECT_EQ(*results[i][1], i * 10);
        EXPECT_EQ(*results[i][2], -i);
    }
}

TEST(WorkQueue, MisuseIsRejected)
{
    EXPECT_THROW(WorkQueue<int>(0, 2), std::invalid_argument);
    EXPECT_THROW(WorkQueue<int>(2, 0), std::invalid_argument);

    const Watchdog watchdog{"submit after close"};
    WorkQueue<int> queue{1, 2};
    queue.Close();
    EXPECT_THROW(queue.Submit([] { return 1; }), std::logic_error);
    queue.Finalize();
}

TEST(WorkQueue, StressKeepsOrderAndLosesNothing)
{
    const Watchdog watchdog{"stress"};
    WorkQueue<std::vector<int>> queue{6, 2};
    auto consumer = StartConsumer(queue);
    constexpr int Tasks = 2000;
    for (int i = 0; i < Tasks; ++i) {
        queue.Submit(
            [](int index) {
                std::vector<int> values(static_cast<std::size_t>(index % 17), index);
                if (index % 97 == 0) std::this_thread::yield();
                return values;
            },
            i);
    }
    queue.Close();
    const auto results = consumer.get();
    queue.Finalize();
    ASSERT_EQ(results.size(), static_cast<std::size_t>(Tasks));
    for (int i = 0; i < Tasks; ++i) ASSERT_EQ(results[i], std::vector<int>(static_cast<std::size_t>(i % 17), i));
}

TEST(WorkQueue, FinalizeReportsTheFailureOnlyWhenThereIsOne)
{
    const Watchdog watchdog{"finalize"};
    WorkQueue<int> queue{2, 2};
    auto consumer = StartConsumer(queue);
    queue.Submit([] { return 7; });
    queue.Close();
    EXPECT_EQ(consumer.get(), std::vector<int>{7});
    EXPECT_NO_THROW(queue.Finalize());
    EXPECT_NO_THROW(queue.Finalize());  // idempotent
    EXPECT_FALSE(queue.Failed());
}

// A worker the system refuses says that a thread could not be created and, under an address-space
// limit that left no room for its stack, names the limit with its value (the code exits 12 on it).
// The sanitizers reserve far more address space than any limit here leaves.
TEST(WorkQueue, AWorkerThatCannotBeCreatedSaysSo)
{
#if defined(TARNO_ADDRESS_SANITIZER) || defined(TARNO_THREAD_SANITIZER)
    GTEST_SKIP() << "the sanitizers' shadow memory does not run under an address-space limit";
#else
    // In a child: the limit stays there. Its exit code says what the queue threw.
    const int status = Veskor::TestSupport::RunInChild([] {
        // Room for the queue's own allocations, none for a 64 MiB stack: a size that no earlier
        // thread of the test had, so that no stack the C library keeps for reuse serves it.
        const std::uint64_t limitKiB = Veskor::Utility::MappedKiB().value() + 4096;
        pthread_attr_t defaults;
        if (::pthread_getattr_default_np(&defaults) != 0) return 10;
        ::pthread_attr_setstacksize(&defaults, std::size_t{64} << 20);
        ::pthread_setattr_default_np(&defaults);
        const rlimit limit{limitKiB * 1024, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return 11;
        try {
            WorkQueue<int> queue{4, 2};
            return 12;
        } catch (const Veskor::Utility::AddressSpaceExhausted& e) {
            const std::string expected = "the address-space limit of " + std::to_string(limitKiB) +
                                         " KiB (ulimit -v) stopped the run: a thread could not be created under it";
            return std::string{e.what()} == expected ? 0 : 13;
        } catch (...) {
            return 14;
        }
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10-11: set-up, 12: no failure, 13: another message, 14: another error";
    // Without a limit, the system's reason.
    EXPECT_EQ(ErrorMessageOf([] { Veskor::Utility::ThrowThreadNotCreated(EAGAIN); }),
              "could not create a thread:\n  reason: Resource temporarily unavailable");
#endif
}
