/*
 * Checks NonPassingName on a table of paths: the last component loses its extension, if it has
 * one, and gains ".non_passing.bam", while dots in folder names are left alone.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "src/tools/payload/CompanionName.h"

namespace Veskor::Deconcat {
namespace {

TEST(NonPassingName, ReplacesTheExtensionOfTheLastComponent)
{
    // A name that starts with a dot keeps it whole, so "dir/.." becomes "dir/...non_passing.bam".
    const std::vector<std::pair<std::string, std::string>> cases{
        {"movie.bam", "movie.non_passing.bam"},
        {"dir/x.segments.bam", "dir/x.segments.non_passing.bam"},
        {"movie", "movie.non_passing.bam"},
        {"a.b/movie", "a.b/movie.non_passing.bam"},
        {"dir/.hidden", "dir/.hidden.non_passing.bam"},
        {"dir/..", "dir/...non_passing.bam"},
        {"/abs/x.bam", "/abs/x.non_passing.bam"},
    };
    // Streaming the input names the failing row.
    for (const auto& [input, expected] : cases) EXPECT_EQ(NonPassingName(input), expected) << input;
}

}  // namespace
}  // namespace Veskor::Deconcat
