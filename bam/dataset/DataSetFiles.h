#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace Veskor::BAM {

// Every file a dataset name leads to, for the checks a run makes before it opens anything: the
// name itself; for a FOFN, at any depth, the names it lists; for a dataset XML, every file its
// elements name ("ResourceId" of resources, their indexes and supplemental resources), followed
// in turn; for a BAM file, its ".vki" index beside it. Names are resolved as the dataset reader
// resolves them. Only regular files are read (Utility::OpenRegularInput), so a pipe or device is
// listed but never read; a file that cannot be read or parsed is listed and not followed (opening the dataset reports
// it). Each name once, in the order met. Throws nothing but std::bad_alloc.
std::vector<std::string> DataSetFileNames(const std::string& name);

// The names a FOFN lists, one a line, as written (spaces count) but for the CR that ends lines
// saved on Windows. A line without a name throws DataSetFileException naming `fofnName` and the
// line's number, unless `skipBlankLines` (for listings that must see every name the reader may
// meet, before the reader refuses the list).
std::vector<std::string> FofnLines(const std::string& fofnName, std::istream& in, bool skipBlankLines = false);

namespace internal {

// How deep FOFNs may list FOFNs; a deeper chain is refused by the reader, not followed by the
// listing.
inline constexpr std::size_t kMaxFofnDepth = 256;

// Whether a dataset file name ends in `ending`, letters compared without case (".BAM" names a
// BAM file).
bool NameEndsWith(std::string_view name, std::string_view ending);

// The folder relative names in the file `name` are taken from: `name` up to its last '/'; "."
// when it has none.
std::string FolderOfName(const std::string& name);

}  // namespace internal

}  // namespace Veskor::BAM
