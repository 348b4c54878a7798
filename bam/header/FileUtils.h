#pragma once

#include <string>

namespace Veskor::BAM {

// Path helpers of the BAM library, used to resolve dataset resource names.
class FileUtils
{
public:
    // The process's current working directory, whole. Throws std::runtime_error when it cannot
    // be determined or does not fit in 19,456 bytes.
    static std::string CurrentWorkingDirectory();

    // `path` (a file name or a "file://" URI) relative to the directory `from`; absolute and
    // empty paths come back unchanged. Throws std::runtime_error for "file://" not at the start.
    static std::string ResolvedFilePath(const std::string& path, const std::string& from);
};

}  // namespace Veskor::BAM
