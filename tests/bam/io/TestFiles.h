#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace Veskor::BAM::test {

// A fresh directory per test, removed afterwards.
class TempDirTest : public ::testing::Test
{
protected:
    std::string Path(const std::string& name) const { return temp_.File(name); }

    TestSupport::TempDir temp_;
    const std::filesystem::path& dir_ = temp_.Path();
};

}  // namespace Veskor::BAM::test
