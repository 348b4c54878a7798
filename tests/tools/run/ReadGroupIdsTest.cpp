/*
 * Checks that ReadGroupIds runs a conversion only at the first lookup of each id, the empty one
 * included, and that a throwing conversion leaves no entry behind.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "src/tools/run/ReadGroupIds.h"

namespace Veskor::Deconcat {
namespace {

TEST(ReadGroupIdsTest, EachIdIsConvertedOnceAndAFailedConversionKeepsNothing)
{
    ReadGroupIds ids;
    int conversions = 0;
    const auto convert = [&conversions](const std::string& to) {
        return [&conversions, to] {
            ++conversions;
            return to;
        };
    };
    EXPECT_EQ(ids.Of("a", convert("A")), "A");
    EXPECT_EQ(ids.Of("a", convert("other")), "A");
    EXPECT_EQ(ids.Of("", convert("empty")), "empty");
    EXPECT_EQ(conversions, 2);

    EXPECT_THROW(ids.Of("b", []() -> std::string { throw std::runtime_error{"no such read group"}; }),
                 std::runtime_error);
    // The failed conversion stored nothing for "b", so this lookup converts again, making three.
    EXPECT_EQ(ids.Of("b", convert("B")), "B");
    EXPECT_EQ(conversions, 3);
}

}  // namespace
}  // namespace Veskor::Deconcat
