/*
 * Checks that OutputReadGroups, built from an empty header, runs a read group's conversion only at
 * the first lookup of each id, the empty id included, and keeps nothing when the conversion
 * throws.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "src/tools/run/OutputReadGroups.h"

namespace Veskor::Deconcat {
namespace {

TEST(OutputReadGroupsTest, EachIdIsConvertedOnceAndAFailedConversionKeepsNothing)
{
    OutputReadGroups ids{BAM::BamHeader{}};
    int conversions = 0;
    const auto convert = [&conversions](const std::string& to) {
        return [&conversions, to] {
            ++conversions;
            return to;
        };
    };
    EXPECT_EQ(ids.Id("a", convert("A")), "A");
    EXPECT_EQ(ids.Id("a", convert("other")), "A");
    EXPECT_EQ(ids.Id("", convert("empty")), "empty");
    // One conversion for "a" and one for "", since the second "a" reused "A".
    EXPECT_EQ(conversions, 2);

    EXPECT_THROW(ids.Id("b", []() -> std::string { throw std::runtime_error{"no such read group"}; }),
                 std::runtime_error);
    EXPECT_EQ(ids.Id("b", convert("B")), "B");
    EXPECT_EQ(conversions, 3);
}

}  // namespace
}  // namespace Veskor::Deconcat
