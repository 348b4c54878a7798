/*
 * Merges several BAM files into one stream ordered by hole number, with an index-filtered variant.
 * Each file contributes one ReaderMergeEntry, holding its reader and its read-ahead record, to a
 * multimap keyed by hole number. GetNext pops the smallest entry, hands its record out and re-keys
 * the entry with that reader's next record. The filtered reader builds its base without readers,
 * checks that every file has a .vki and loads the indexes if none were given. SetFilter then pairs
 * file i with index i, so both lists must be in the same order.
 */
#include "bam/io/CompositeBamReader.h"

#include <sys/stat.h>

#include <stdexcept>
#include <utility>

#include "bam/dataset/DataSet.h"
#include "bam/header/BamErrors.h"
#include "bam/header/IndexFileName.h"
#include "bam/io/VkiIndexedBamReader.h"
#include "bam/io/VkiRawData.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM {
namespace {

// Opens the files in the order of `names`. If a BamFile constructor throws, the call ends and the
// files opened so far are destroyed with the vector.
std::vector<BamFile> OpenFiles(const std::vector<std::string>& names)
{
    std::vector<BamFile> files;
    files.reserve(names.size());
    for (const std::string& name : names) files.emplace_back(name);
    return files;
}

std::vector<std::string> NamesOf(const std::vector<BamFile>& files)
{
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const BamFile& file : files) names.push_back(file.Filename());
    return names;
}

}  // namespace

namespace internal {

// Any stat failure counts the index as missing, not only a file that does not exist. Every such
// file is collected, one indented escaped name per line, before the single throw. An empty list
// throws nothing.
void CheckIndexesExist(const std::vector<std::string>& bamFilenames)
{
    std::string missing;
    for (const std::string& name : bamFilenames) {
        struct stat status
        {};
        if (::stat(IndexFileName(name).c_str(), &status) != 0) missing += "  " + Utility::EscapedText(name) + "\n";
    }
    if (!missing.empty()) {
        throw std::runtime_error{Utility::ErrorText{BamErrors::CompositeBamReader,
                                                    "failed to open because the following files are "
                                                    "missing a *.vki index:\n" +
                                                        missing}};
    }
}

std::shared_ptr<const VkiRawData> LoadReadingIndex(const std::string& bamFilename)
{
    // Loads only the hole-number and file-offset columns. The shared pointer to const lets several
    // readers use one loaded index.
    return std::make_shared<const VkiRawData>(IndexFileName(bamFilename), VKI_HOLE_NUMBER | VKI_FILE_OFFSET);
}

}  // namespace internal

SortedCompositeBamReader<Compare::Zmw>::SortedCompositeBamReader(std::vector<BamFile> files) : files_{std::move(files)}
{
    // AddReader drops files whose reader has no records, so mergeSet_ can hold fewer entries than
    // files_.
    for (const BamFile& file : files_) AddReader(mergeSet_, std::make_unique<BamReader>(file));
}

SortedCompositeBamReader<Compare::Zmw>::SortedCompositeBamReader(std::vector<BamFile> files, NoReaders)
    : files_{std::move(files)}
{}

SortedCompositeBamReader<Compare::Zmw>::~SortedCompositeBamReader() = default;

void SortedCompositeBamReader<Compare::Zmw>::AddReader(MergeSet& set, std::unique_ptr<BamReader> reader)
{
    ReaderMergeEntry entry{std::move(reader), BamRecord{}};
    // When the reader yields no record, the entry and its reader are destroyed on return.
    if (!entry.reader->GetNext(entry.record)) return;
    const std::int32_t key = entry.record.HoleNumber();
    // multimap emplace places the entry after those with an equal key, which keeps files with
    // equal hole numbers in insertion order.
    set.emplace(key, std::move(entry));
}

bool SortedCompositeBamReader<Compare::Zmw>::GetNext(BamRecord& record)
{
    if (mergeSet_.empty()) return false;
    // The node is reused for the reader's next record, so a step allocates nothing.
    auto node = mergeSet_.extract(mergeSet_.begin());
    ReaderMergeEntry& entry = node.mapped();
    // Swapping hands the caller the record without a copy; the caller's old record becomes the
    // buffer the reader fills next. Example: with entries 5:A, 5:B, 7:C, A's record comes out
    // first. If A's next key is 7, A is reinserted after C, so the order becomes B, C, A.
    std::swap(record, entry.record);
    // If the reader is exhausted, or it or HoleNumber throws, the extracted node is destroyed on
    // leaving. That file then leaves the merge for good.
    if (entry.reader->GetNext(entry.record)) {
        node.key() = entry.record.HoleNumber();
        mergeSet_.insert(std::move(node));  // after every entry of equal key
    }
    return true;
}

// Opens every name as a BamFile and delegates to the BamFile overload.
VkiFilterCompositeBamReader<Compare::Zmw>::VkiFilterCompositeBamReader(
    VkiFilter filter, const std::vector<std::string>& bamFilenames, std::optional<ReaderThreads> threads,
    std::vector<std::shared_ptr<const VkiRawData>> indexes)
    : VkiFilterCompositeBamReader{std::move(filter), OpenFiles(bamFilenames), threads, std::move(indexes)}
{}

// The base is built with NoReaders, so no plain BamReader is opened. SetFilter adds the filtered
// readers once the indexes are in place.
VkiFilterCompositeBamReader<Compare::Zmw>::VkiFilterCompositeBamReader(
    VkiFilter filter, std::vector<BamFile> files, std::optional<ReaderThreads> threads,
    std::vector<std::shared_ptr<const VkiRawData>> indexes)
    : SortedCompositeBamReader{std::move(files), NoReaders{}}
    , indexes_{std::make_shared<std::vector<std::shared_ptr<const VkiRawData>>>(std::move(indexes))}
    , threads_{threads}
{
    // All missing indexes in one message, before any is loaded.
    internal::CheckIndexesExist(NamesOf(Files()));
    // Supplied indexes are used as given and must hold one entry per file, in file order.
    // indexes_->at in SetFilter throws std::out_of_range when there are fewer.
    if (indexes_->empty()) {
        for (const BamFile& file : Files()) indexes_->push_back(internal::LoadReadingIndex(file.Filename()));
    }
    SetFilter(filter);
}

VkiFilterCompositeBamReader<Compare::Zmw>::VkiFilterCompositeBamReader(VkiFilter filter, const DataSet& dataset)
    : VkiFilterCompositeBamReader{std::move(filter), dataset.BamFiles()}
{}

void VkiFilterCompositeBamReader<Compare::Zmw>::SetFilter(const VkiFilter& filter)
{
    // Cleared first, so a throw below leaves nothing to read instead of records selected by the
    // old filter.
    mergeSet_.clear();
    // Checked on every call, so an index that disappeared after construction is still reported in
    // the full list.
    internal::CheckIndexesExist(NamesOf(Files()));
    // Readers go into a local set and replace mergeSet_ only after every file has opened. A
    // failure partway therefore leaves mergeSet_ empty.
    MergeSet merged;
    for (std::size_t i = 0; i < Files().size(); ++i) {
        AddReader(merged, std::make_unique<VkiIndexedBamReader>(filter, Files()[i], indexes_->at(i), threads_));
    }
    mergeSet_ = std::move(merged);
}

std::unique_ptr<VkiFilterCompositeBamReader<Compare::Zmw>> MakeVkiFilterCompositeReader(
    VkiZmwFilter filter, const std::vector<std::string>& bamFilenames, std::optional<ReaderThreads> threads,
    std::vector<std::shared_ptr<const VkiRawData>> indexes)
{
    // Wraps the ZMW filter in a VkiFilter; the constructor's SetFilter then creates the per-file
    // readers.
    return std::make_unique<VkiFilterCompositeBamReader<Compare::Zmw>>(VkiFilter{std::move(filter)}, bamFilenames,
                                                                       threads, std::move(indexes));
}

std::unique_ptr<VkiFilterCompositeBamReader<Compare::Zmw>> MakeVkiFilterCompositeReader(VkiZmwFilter filter,
                                                                                        const DataSet& dataset)
{
    return std::make_unique<VkiFilterCompositeBamReader<Compare::Zmw>>(VkiFilter{std::move(filter)}, dataset);
}

}  // namespace Veskor::BAM
