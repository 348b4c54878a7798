/*
 * Checks that GenerateUuid gives the version-4 layout in lower-case hex, and that 100 calls give
 * 100 distinct strings.
 */
#include "core/utility/Uuid.h"

#include <set>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

TEST(GenerateUuid, IsARandomVersion4UuidInLowerCase)
{
    const auto layout = ::testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string uuid = Veskor::Utility::GenerateUuid();
        EXPECT_THAT(uuid, layout);
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 100u);
}
