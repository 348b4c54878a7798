#pragma once

#include <string>
#include <string_view>

namespace Veskor::BAM {

// True for a ResourceId that addresses something other than a local file ("https://host/x",
// "s3://bucket/x"): an RFC 3986 scheme of two or more characters followed by "://", except
// "file://". Such a name is kept and compared as it stands. A drive letter ("C:/x"), a colon
// elsewhere ("run-12:30.bam", "dir/a:b") or an opaque form ("urn:x") is taken for a file name,
// since a local file may well be called so; a "file://" URI names a local file.
bool IsNonFileUri(std::string_view resourceId);

// What a ResourceId names, for telling whether two name the same file: a non-file URI as it
// stands; a file name resolved against `directory` (the folder of its dataset), absolute, and
// canonical as far as it exists; the empty text for an empty one. Throws the errors of
// FileUtils::ResolvedFilePath.
std::string ResourceIdentity(const std::string& resourceId, const std::string& directory);

}  // namespace Veskor::BAM
