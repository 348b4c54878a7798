/*
 * Checks output names before a run starts. Two names are treated as one file when they resolve to
 * the same device and inode. A name is refused when the temporary files made from it would pass
 * the folder's name limit or the system's path limit.
 */
#include "core/runfiles/OutputNameRefusals.h"

#include <climits>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include "core/runfiles/OutputErrors.h"
#include "core/runfiles/TemporaryFiles.h"
#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::Utility {

bool IsSameFile(const std::string& first, const std::string& second)
{
    struct stat a
    {};
    struct stat b
    {};
    // stat follows links, so a symbolic link and its target compare equal; a name that is missing
    // or cannot be reached compares unequal to everything.
    if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void RefuseOutputsThatAreInputs(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs)
{
    for (const auto& output : outputs) {
        for (const auto& input : inputs) {
            // Every output is compared with every input, so n outputs and m inputs cost n × m
            // pairs of stat calls.
            if (!IsSameFile(output, input)) continue;
            throw std::runtime_error{ErrorText{CoreErrors::OutputFile, "output is the same file as an input:"}
                                         .Name("output", output)
                                         .Name("input", input)};
        }
    }
}

void RefuseTooLongOutputName(const std::string& output, std::size_t addedLength)
{
    const std::size_t slash = output.rfind('/');
    // The folder keeps its trailing slash: "a/b" gives folder "a/" and component length 1, while
    // "out" gives folder "." and length 3.
    const std::string folder = slash == std::string::npos ? "." : output.substr(0, slash + 1);
    const std::size_t componentLength = output.size() - (slash == std::string::npos ? 0 : slash + 1);
    // A folder that is not there yet has the system's usual limit; creating the file reports it.
    const long folderLimit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf returns -1 when it fails or the folder has no limit, and NAME_MAX is used then.
    const std::size_t nameLimit = folderLimit > 0 ? static_cast<std::size_t>(folderLimit) : NAME_MAX;
    const std::size_t added = addedLength + TemporarySuffixLength();
    std::string limit;
    // With a limit of 255 characters, a 240-character last component and 20 added characters, the
    // total is 260, so the name is refused.
    if (componentLength + added > nameLimit) {
        limit = "a name in its folder holds at most " + std::to_string(nameLimit) + " characters";
    } else if (output.size() + added >= PATH_MAX) {
        // PATH_MAX counts the NUL that ends a path.
        limit = "a path, its folders included, holds at most " + std::to_string(PATH_MAX - 1) + " characters";
    }
    if (limit.empty()) return;
    throw std::runtime_error{
        OutputErrorText("output name too long for its temporary files (" + limit + ")", output, ENAMETOOLONG)};
}

void RefuseTooLongOutputNames(const std::vector<std::string>& outputs)
{
    for (const std::string& output : outputs) RefuseTooLongOutputName(output);
}

}  // namespace Veskor::Utility
