#pragma once

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out{path, std::ios::binary};
    out << text;
}

inline void WriteGzip(const std::string& path, const std::string& text)
{
    gzFile file = gzopen(path.c_str(), "wb");
    gzwrite(file, text.data(), static_cast<unsigned>(text.size()));
    gzclose(file);
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in{path, std::ios::binary};
    return {std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

}  // namespace Veskor::BAM::test
