#include "tests/support/TempDir.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace Veskor::TestSupport {
namespace {

// Tests take permissions away to make files unwritable: give folders theirs back so that
// everything in them can be removed.
void MakeWritable(const std::filesystem::path& folder)
{
    std::error_code ignored;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    for (const auto& entry : std::filesystem::directory_iterator{folder, ignored}) {
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) MakeWritable(entry.path());
    }
}

}  // namespace

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tarno-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error{"cannot create a folder like " + pattern};
    path_ = pattern;
}

TempDir::~TempDir()
{
    MakeWritable(path_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace Veskor::TestSupport
