/*
 * Decides whether a ResourceId is a remote URI and reduces a local one to an absolute, canonical
 * path, so that two ids naming the same file compare equal.
 */
#include "bam/dataset/ResourceNames.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "bam/header/FileUtils.h"

namespace Veskor::BAM {

bool IsNonFileUri(std::string_view resourceId)
{
    const auto colon = resourceId.find("://");
    if (colon == std::string_view::npos || colon < 2) return false;
    const std::string_view scheme = resourceId.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
    for (const char c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return scheme != "file";
}

std::string ResourceIdentity(const std::string& resourceId, const std::string& directory)
{
    namespace fs = std::filesystem;
    // Empty ids and remote URIs are returned unchanged, with no file-system lookups.
    if (resourceId.empty() || IsNonFileUri(resourceId)) return resourceId;
    const std::string path = FileUtils::ResolvedFilePath(resourceId, directory);
    std::error_code error;
    // The error_code overloads make file-system failures fall back to a less resolved form instead
    // of throwing.
    const fs::path absolute = fs::absolute(fs::path{path}, error);
    if (error) return path;
    const fs::path canonical = fs::weakly_canonical(absolute, error);
    // weakly_canonical resolves the part of the path that exists. If it fails, the lexically
    // normalised absolute path is returned, which still collapses "." and ".." steps.
    return error ? absolute.lexically_normal().string() : canonical.string();
}

}  // namespace Veskor::BAM
