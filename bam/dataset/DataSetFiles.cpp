/*
 * Lists every file a dataset name leads to, and gives the shared helpers for FOFN lines, name
 * endings and folders. DataSetFileLister walks names recursively. It lists each name once, then
 * follows FOFNs and dataset XMLs by opening them only as regular files and reading their entries
 * or ResourceIds. Two sets shared through the walk, names and file identities, end cycles.
 * FofnLines is also used by the dataset reader, with blank lines treated as errors.
 */
#include "bam/dataset/DataSetFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "bam/dataset/DataSetBase.h"
#include "bam/dataset/DataSetFileException.h"
#include "bam/dataset/XmlReader.h"
#include "bam/header/FileUtils.h"
#include "bam/header/IndexFileName.h"
#include "core/runfiles/InputFile.h"

namespace Veskor::BAM {
namespace {

using internal::FolderOfName;
using internal::NameEndsWith;

class DataSetFileLister
{
public:
    std::vector<std::string> names;

    void Visit(const std::string& name, int depth)
    {
        // Empty names and names seen before return at once, so a name listed several times appears
        // once and name cycles end.
        if (name.empty() || !seenNames_.insert(name).second) return;
        names.push_back(name);
        if (NameEndsWith(name, ".bam")) {
            // A BAM file is never opened. Only its index name is added, at the same depth.
            Visit(IndexFileName(name), depth);
            return;
        }
        const bool fofn = NameEndsWith(name, ".fofn");
        // Other endings are listed but not read. A FOFN or XML at depth 256 is listed and not
        // followed. The top name is depth 0, so files are read down to depth 255. Depth counts
        // both FOFN and XML levels.
        if ((!fofn && !NameEndsWith(name, ".xml")) || depth >= static_cast<int>(internal::kMaxFofnDepth)) return;
        Utility::InputDescriptor file = OpenRegularFile(name);
        if (!file) return;
        Utility::InputFileStream in{std::move(file)};
        for (const std::string& entry : fofn ? FofnEntries(name, in) : XmlResourceNames(name, in)) {
            Visit(entry, depth + 1);
        }
    }

private:
    // Opens `name` only when it is a regular file not read before: reading a pipe would take the
    // bytes the run is to read, and a file that lists itself would never end.
    Utility::InputDescriptor OpenRegularFile(const std::string& name)
    {
        Utility::InputDescriptor file = Utility::OpenRegularInput(name).descriptor;
        struct stat info
        {};
        // fstat runs on the descriptor that was opened, so the identity is that of the file
        // actually read. A file already read under another name yields an empty descriptor.
        if (!file || ::fstat(file.Get(), &info) != 0 || !seenFiles_.emplace(info.st_dev, info.st_ino).second) return {};
        return file;
    }

    static std::vector<std::string> FofnEntries(const std::string& fofn, std::istream& in)
    {
        const std::string directory = FolderOfName(fofn);
        std::vector<std::string> entries;
        // Blank lines are skipped here rather than thrown, so a FOFN the reader would refuse still
        // has its other names listed.
        for (const std::string& line : FofnLines(fofn, in, true)) {
            if (std::string resolved; Resolve(line, directory, resolved)) entries.push_back(std::move(resolved));
        }
        return entries;
    }

    static std::vector<std::string> XmlResourceNames(const std::string& xml, std::istream& in)
    {
        std::vector<std::string> entries;
        std::unique_ptr<DataSetBase> dataset;
        try {
            // A document that fails to parse contributes no entries. Its own name is already
            // listed.
            dataset = XmlReader::FromStream(in);
        } catch (const std::exception&) {
            return entries;
        }
        const std::string directory = FolderOfName(xml);
        // The root is visited too, so a ResourceId on the root element is listed.
        std::vector<const internal::DataSetElement*> pending{dataset.get()};
        while (!pending.empty()) {
            const internal::DataSetElement* element = pending.back();
            pending.pop_back();
            const auto& attributes = element->Attributes();
            if (const auto id = attributes.find("ResourceId"); id != attributes.end()) {
                if (std::string resolved; Resolve(id->second, directory, resolved)) {
                    entries.push_back(std::move(resolved));
                }
            }
            // Children pushed last first, so the names come in document order.
            for (auto child = element->Children().rbegin(); child != element->Children().rend(); ++child) {
                if (*child) pending.push_back(child->get());
            }
        }
        return entries;
    }

    // The reader's resolution of `entry`; false for a name it would refuse.
    static bool Resolve(const std::string& entry, const std::string& directory, std::string& resolved)
    {
        try {
            // A name that ResolvedFilePath rejects with std::runtime_error, or resolves to empty
            // text, is left out.
            resolved = FileUtils::ResolvedFilePath(entry, directory);
        } catch (const std::runtime_error&) {
            return false;
        }
        return !resolved.empty();
    }

    std::set<std::string> seenNames_;
    std::set<std::pair<dev_t, ino_t>> seenFiles_;
};

}  // namespace

namespace internal {

bool NameEndsWith(std::string_view name, std::string_view ending)
{
    // A name shorter than the ending never matches. An empty ending matches every name.
    if (name.size() < ending.size()) return false;
    return std::equal(ending.rbegin(), ending.rend(), name.rbegin(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    });
}

std::string FolderOfName(const std::string& name)
{
    const auto slash = name.rfind('/');
    // "data/run.fofn" gives "data" and "run.fofn" gives ".". A name whose only '/' comes first,
    // such as "/run.fofn", gives an empty folder.
    return slash == std::string::npos ? std::string{"."} : name.substr(0, slash);
}

}  // namespace internal

std::vector<std::string> FofnLines(const std::string& fofnName, std::istream& in, bool skipBlankLines)
{
    std::vector<std::string> lines;
    std::size_t lineNumber = 0;
    // getline also returns a last line that has no line end. lineNumber counts every line,
    // including skipped blank ones.
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        // Only one CR is removed, and only at the very end. Other spaces stay in the name.
        if (line.ends_with('\r')) line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) {
            if (skipBlankLines) continue;
            // errno is cleared so the message carries no system reason.
            errno = 0;
            throw DataSetFileException{fofnName, "FOFN line " + std::to_string(lineNumber) + " is blank"};
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> DataSetFileNames(const std::string& name)
{
    DataSetFileLister lister;
    lister.Visit(name, 0);
    return std::move(lister.names);
}

}  // namespace Veskor::BAM
