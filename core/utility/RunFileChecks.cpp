/*
 * Checks run file names before any work: each existing input must be a regular file or a folder,
 * and an output name must end in a usable file name.
 */
#include "core/utility/RunFileChecks.h"

#include <sys/stat.h>

#include <stdexcept>

namespace Veskor::Utility {

void RefuseInputsThatAreNotFiles(const std::vector<std::string>& inputs)
{
    for (const std::string& input : inputs) {
        struct stat info
        {};
        // A name that stat cannot resolve is not refused here.
        if (::stat(input.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) continue;
        throw std::runtime_error{
            "[vkcore] input file ERROR: input is not a regular file (a pipe or device cannot be read more than "
            "once):\n  file: " +
            input};
    }
}

void RefuseOutputNameWithoutFileName(const std::string& output)
{
    // With no slash the whole name is the last part; "a/b.bam" gives "b.bam", "out/" gives "".
    const auto slash = output.rfind('/');
    const std::string last = slash == std::string::npos ? output : output.substr(slash + 1);
    if (!last.empty() && last != "." && last != "..") return;
    throw std::runtime_error{
        "[vkcore] output file ERROR: output name has no file name (its last part is empty, \".\" or "
        "\"..\"; give one such as \"folder/out.bam\"):\n  file: " +
        output};
}

}  // namespace Veskor::Utility
