#pragma once

#include <filesystem>
#include <string>

namespace Veskor::TestSupport {

// A new, empty folder in the system's temporary directory, unique to this object (so tests and
// builds running at once never share one), removed with everything in it when the object goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The path of `name` inside the folder, as text for the APIs that take one.
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace Veskor::TestSupport
