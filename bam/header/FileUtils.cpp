#include "bam/header/FileUtils.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "bam/header/BamErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM {
namespace {

constexpr size_t CwdBufferStep = 1024;
// 19 steps of 1024 bytes, so the largest buffer tried is 19,456 bytes.
constexpr size_t CwdBufferLimit = 19 * CwdBufferStep;
constexpr std::string_view FileScheme = "file://";

}  // namespace

std::string FileUtils::CurrentWorkingDirectory()
{
    std::vector<char> buffer;
    // Tries buffers of 1024, 2048, … 19,456 bytes. ERANGE means the path did not fit, so the
    // buffer grows; any other errno throws at once.
    for (size_t size = CwdBufferStep; size <= CwdBufferLimit; size += CwdBufferStep) {
        buffer.resize(size);
        if (getcwd(buffer.data(), buffer.size()) != nullptr) {
            return std::string{buffer.data()};
        }
        if (errno != ERANGE) {
            throw std::runtime_error{
                Utility::ErrorText{BamErrors::FileUtilities, "could not determine current working directory path"}};
        }
    }
    throw std::runtime_error{Utility::ErrorText{BamErrors::FileUtilities,
                                                "could not determine current working directory - extremely "
                                                "long path"}};
}

std::string FileUtils::ResolvedFilePath(const std::string& path, const std::string& from)
{
    std::string_view result{path};
    const auto schemePos = result.find(FileScheme);
    if (schemePos != std::string_view::npos) {
        if (schemePos != 0) {
            throw std::runtime_error{
                Utility::ErrorText{BamErrors::FileUtilities, "malformed URI, scheme is not at beginning:"}.Name("uri",
                                                                                                                path)};
        }
        result.remove_prefix(FileScheme.size());
    }
    if (result.empty() || result.front() == '/') return std::string{result};
    // Only one leading "./" is removed and "../" is kept: "./x.bam" from "/data" gives
    // "/data/x.bam".
    if (result.starts_with("./")) result.remove_prefix(2);
    std::string resolved{from};
    resolved += '/';
    resolved += result;
    return resolved;
}

}  // namespace Veskor::BAM
