#include "core/utility/Uuid.h"

#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

TEST(GenerateUuid, IsARandomVersion4UuidInLowerCase)
{
    const std::regex layout{"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"};
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string uuid = Veskor::Utility::GenerateUuid();
        EXPECT_TRUE(std::regex_match(uuid, layout)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 100u);
}
