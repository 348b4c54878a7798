#include "core/utility/ThreadScratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

std::atomic<int> made{0};
std::atomic<int> destroyed{0};

struct Counted
{
    Counted() { ++made; }
    ~Counted() { ++destroyed; }
    int uses = 0;
};

struct OtherTag;

// Each thread gets its own object, kept between calls and destroyed when the thread ends; a second
// tag of the same type is another object.
TEST(ThreadScratch, OneObjectPerThreadKeptUntilTheThreadEnds)
{
    made = 0;
    destroyed = 0;
    auto use = [] {
        auto& first = Veskor::Utility::ThreadScratch<Counted>::Get();
        ++first.uses;
        auto& again = Veskor::Utility::ThreadScratch<Counted>::Get();
        ++again.uses;
        EXPECT_EQ(&first, &again);
        EXPECT_EQ(first.uses, 2);
        auto& other = Veskor::Utility::ThreadScratch<Counted, OtherTag>::Get();
        EXPECT_NE(&first, &other);
    };
    std::thread one{use};
    one.join();
    EXPECT_EQ(made, 2);
    EXPECT_EQ(destroyed, 2);
    std::thread two{use};
    two.join();
    EXPECT_EQ(made, 4);
    EXPECT_EQ(destroyed, 4);
}

}  // namespace
