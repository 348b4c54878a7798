/*
 * Builds a dataset from a file name, choosing the reader by the name's ending, and merges several
 * datasets into the first one. FOFNs are expanded recursively. A trail of (device, inode) pairs,
 * shared down the recursion, catches FOFNs that list themselves and limits how deep they nest.
 * Datasets read from XML can be rebased so that their ResourceIds name files from the working
 * directory before they are merged. DataSetIO starts a fresh trail for each public call. DataSet
 * wraps the resulting root and resolves resource names against the root's directory.
 */
#include "bam/dataset/DataSet.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "bam/dataset/DataSetFiles.h"
#include "bam/dataset/ResourceNames.h"
#include "bam/dataset/XmlReader.h"
#include "bam/header/BamErrors.h"
#include "bam/header/FileUtils.h"
#include "core/runfiles/InputFile.h"
#include "core/utility/ErrorText.h"

namespace Veskor::BAM {
namespace {

// FOFNs being expanded, by device and inode, so one that lists itself is caught however it is
// named.
using FofnTrail = std::vector<std::pair<dev_t, ino_t>>;

using internal::FolderOfName;
using internal::NameEndsWith;

bool ContainsIgnoringCase(std::string_view text, std::string_view part)
{
    // Both sides are cast to unsigned char so that letters above 127 never reach std::tolower as
    // negative values. An empty part matches at the start of any non-empty text. With an empty
    // text, that start equals end(), so the result is false.
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

bool IsFastaName(std::string_view name)
{
    // Only these three endings count, in any letter case: "x.FA" is FASTA, "x.fas" is not.
    return NameEndsWith(name, ".fasta") || NameEndsWith(name, ".fsa") || NameEndsWith(name, ".fa");
}

[[noreturn]] void ThrowFileError(const std::string& name, const std::string& message)
{
    // Clearing errno keeps the exception from appending a system reason when the error comes from
    // a check rather than a failed system call.
    errno = 0;
    throw DataSetFileException{name, message};
}

// Rewrites every ResourceId below the root of a dataset read from XML so that it names its
// file from the current working directory instead of the XML's directory; the dataset then
// merges with datasets whose names are relative to the working directory.
void RebaseOnWorkingDirectory(DataSetBase& dataset)
{
    // A dataset that is not marked as read from XML is left unchanged. Because the mark is cleared
    // at the end, a second call does nothing.
    if (!dataset.LoadedFromXml()) return;
    // The root's own attributes are not visited, only its descendants. An explicit stack replaces
    // recursion, so a deeply nested document cannot exhaust the call stack.
    std::vector<internal::DataSetElement*> pending;
    for (const auto& child : dataset.Children()) pending.push_back(child.get());
    while (!pending.empty()) {
        internal::DataSetElement* element = pending.back();
        pending.pop_back();
        if (element == nullptr) continue;
        auto& attributes = element->Attributes();
        // Only ResourceIds that name files are rewritten. Ids that IsNonFileUri accepts keep their
        // text.
        if (const auto id = attributes.find("ResourceId"); id != attributes.end() && !IsNonFileUri(id->second)) {
            id->second = FileUtils::ResolvedFilePath(id->second, dataset.Directory());
        }
        for (const auto& child : element->Children()) pending.push_back(child.get());
    }
    // The directory and the mark change only after every id is rewritten, because each rewrite
    // reads the old directory.
    dataset.Directory(FileUtils::CurrentWorkingDirectory());
    dataset.LoadedFromXml(false);
}

// The file opened for reading (Utility::InputFileStream, which refuses what is not a regular file).
std::unique_ptr<Utility::InputFileStream> OpenForReading(const std::string& name, const std::string& message)
{
    // errno is cleared first, so the reason in the exception comes only from the stream's own
    // error code.
    errno = 0;
    auto in = std::make_unique<Utility::InputFileStream>(name);
    if (!in->good()) {
        errno = in->Error();
        throw DataSetFileException{name, message};
    }
    return in;
}

std::unique_ptr<DataSetBase> FromUriOn(const std::string& name, FofnTrail& trail);

std::unique_ptr<DataSetBase> FromUrisOn(const std::vector<std::string>& names, FofnTrail& trail, bool rebase)
{
    if (names.empty()) throw std::runtime_error{Utility::ErrorText{BamErrors::DataSetIo, "empty input URI list"}};
    std::vector<std::unique_ptr<DataSetBase>> datasets;
    datasets.reserve(names.size());
    // Every name is read before any merge, so a name that fails throws before the first dataset
    // has changed.
    for (const auto& name : names) datasets.push_back(FromUriOn(name, trail));
    if (rebase) {
        // Each dataset is rebased on its own, while its XML folder is still recorded as its
        // directory.
        for (auto& dataset : datasets) RebaseOnWorkingDirectory(*dataset);
    }
    // Everything merges into the first dataset, so the result keeps the first name's kind. A later
    // dataset of another kind throws unless it is a generic "DataSet".
    for (std::size_t i = 1; i < datasets.size(); ++i) *datasets.front() += *datasets[i];
    return std::move(datasets.front());
}

std::unique_ptr<DataSetBase> FromXmlFile(const std::string& name)
{
    const auto in = OpenForReading(name, "could not open XML file for reading");
    auto dataset = XmlReader::FromStream(*in);
    // The XML's folder ("." when the name has no '/') becomes the base for its relative
    // ResourceIds.
    dataset->Directory(FolderOfName(name));
    dataset->LoadedFromXml(true);
    return dataset;
}

std::unique_ptr<DataSetBase> FromBamFile(const std::string& name)
{
    const BamFile file{name};
    std::unique_ptr<DataSetBase> dataset;
    // Only the sort order "coordinate" gives an AlignmentSet. Any other text gives a SubreadSet.
    if (file.Header().SortOrder() == "coordinate") {
        dataset = std::make_unique<AlignmentSet>();
    } else {
        dataset = std::make_unique<SubreadSet>();
    }
    // Both kinds use the same MetaType, which contains "Bam", so BamFilenames finds the file in
    // either kind.
    dataset->ExternalResources().Add(ExternalResource{"Veskor.SubreadFile.SubreadBamFile", name});
    return dataset;
}

std::unique_ptr<DataSetBase> FromFofn(const std::string& name, FofnTrail& trail)
{
    struct stat info
    {};
    errno = 0;
    // stat is called before opening to get the file's identity for the trail.
    if (::stat(name.c_str(), &info) != 0) {
        throw DataSetFileException{name, "could not open FOFN for reading"};
    }
    // Device and inode identify the file itself, so "a.fofn", "./a.fofn" and a symbolic link to it
    // all count as one entry.
    const std::pair<dev_t, ino_t> identity{info.st_dev, info.st_ino};
    if (std::find(trail.begin(), trail.end(), identity) != trail.end()) {
        ThrowFileError(name, "FOFN lists itself");
    }
    // The trail holds the FOFNs being expanded above this one. When it already holds 256, this
    // 257th one is refused.
    if (trail.size() >= internal::kMaxFofnDepth) {
        ThrowFileError(name, "FOFNs nest deeper than " + std::to_string(internal::kMaxFofnDepth) + " levels");
    }

    const auto in = OpenForReading(name, "could not open FOFN for reading");
    const std::string directory = FolderOfName(name);
    std::vector<std::string> entries;
    // All lines are read and resolved against the FOFN's folder before any entry is opened. A
    // blank line throws here, naming its line number.
    for (const std::string& line : FofnLines(name, *in)) {
        entries.push_back(FileUtils::ResolvedFilePath(line, directory));
    }
    // bad() is checked rather than fail(), because getline ending at end of file sets failbit,
    // which is the normal end of the list.
    if (in->bad()) throw DataSetFileException{name, "could not read FOFN"};

    // The identity is pushed only after the checks, so the trail holds just those FOFNs whose
    // entries are being opened.
    trail.push_back(identity);
    struct Leave
    {
        FofnTrail& trail;
        // The identity is popped on every exit, including a throw from a nested entry. Because of
        // this, the same file listed in two separate branches is not taken for a cycle.
        ~Leave() { trail.pop_back(); }
    } leave{trail};
    // Entries are always rebased, even a single one, because the result's directory is set to the
    // working directory just below.
    auto dataset = FromUrisOn(entries, trail, true);
    dataset->Directory(FileUtils::CurrentWorkingDirectory());
    dataset->LoadedFromXml(false);
    return dataset;
}

std::unique_ptr<DataSetBase> FromUriOn(const std::string& name, FofnTrail& trail)
{
    // Endings are tested in this order and in any letter case. A name that matches none of them
    // throws.
    if (NameEndsWith(name, ".xml")) return FromXmlFile(name);
    if (NameEndsWith(name, ".bam")) return FromBamFile(name);
    if (NameEndsWith(name, ".fofn")) return FromFofn(name, trail);
    if (IsFastaName(name)) {
        auto dataset = std::make_unique<ReferenceSet>();
        dataset->ExternalResources().Add(ExternalResource{"Veskor.ReferenceFile.ReferenceFastaFile", name});
        return dataset;
    }
    throw std::runtime_error{Utility::ErrorText{BamErrors::DataSetIo, "unsupported extension:"}.File(name)};
}

}  // namespace

std::unique_ptr<DataSetBase> DataSetIO::FromUri(const std::string& name)
{
    // Each call starts with an empty trail, so identities left from an earlier call never block a
    // later one.
    FofnTrail trail;
    return FromUriOn(name, trail);
}

std::unique_ptr<DataSetBase> DataSetIO::FromUris(const std::vector<std::string>& names)
{
    FofnTrail trail;
    // A single name is not rebased, so a lone XML keeps its own folder as its directory.
    return FromUrisOn(names, trail, names.size() > 1);
}

std::unique_ptr<DataSetBase> DataSetIO::Copy(const DataSetBase& dataset)
{
    std::stringstream text;
    // Resources are written as stored, so relative ids stay relative. The copied directory below
    // keeps them pointing at the same files.
    XmlWriter::ToStream(dataset, text, ResourcePathMode::AS_STORED);
    auto copy = XmlReader::FromStream(text);
    copy->Directory(dataset.Directory());
    copy->LoadedFromXml(dataset.LoadedFromXml());
    return copy;
}

DataSet::DataSet(const std::string& fileName) : root_{DataSetIO::FromUris({fileName})}
{
    // For ".xml" the root is marked as read from XML and takes the XML's folder as its directory.
    // For any other ending, names resolve from the working directory.
    if (NameEndsWith(fileName, ".xml")) {
        root_->LoadedFromXml(true);
        root_->Directory(FolderOfName(fileName));
    } else {
        root_->Directory(FileUtils::CurrentWorkingDirectory());
    }
}

DataSet::DataSet(std::unique_ptr<DataSetBase> root) : root_{std::move(root)}
{
    if (!root_) throw std::invalid_argument{Utility::ErrorText{BamErrors::DataSet, "no dataset root given"}};
}

std::vector<std::string> DataSet::ResourceFilenames(std::string_view metaTypePart) const
{
    std::vector<std::string> names;
    // Only the first ExternalResources child and its direct children are searched. Resources
    // nested deeper are not listed.
    const int32_t index = root_->IndexOf("ExternalResources");
    if (index < 0) return names;
    const auto& resources = root_->Child<internal::DataSetElement>(static_cast<std::size_t>(index));
    for (std::size_t i = 0; i < resources.NumChildren(); ++i) {
        const auto& resource = resources.Child<ExternalResource>(i);
        if (ContainsIgnoringCase(resource.MetaType(), metaTypePart)) {
            // Each id is resolved against the root's directory at the moment of the call, so
            // changing Directory changes the names returned.
            names.push_back(FileUtils::ResolvedFilePath(resource.ResourceId(), root_->Directory()));
        }
    }
    return names;
}

std::vector<std::string> DataSet::BamFilenames() const { return ResourceFilenames("bam"); }

std::vector<BamFile> DataSet::BamFiles() const
{
    std::vector<BamFile> files;
    // Files are opened in the order BamFilenames gives.
    for (auto& name : BamFilenames()) files.emplace_back(std::move(name));
    return files;
}

}  // namespace Veskor::BAM
