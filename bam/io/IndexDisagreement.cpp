/*
 * Turns a found disagreement between a BAM file and its index into one thrown error. Each method
 * first calls the reader's RequireWhole, which throws the reader's own error for a file that is
 * not whole. Only past that does it throw std::runtime_error under the indexed reader's head,
 * carrying kMismatch, the file name and the index name. RequireDataAt alone can return. The reader
 * is held by reference and must outlive this object.
 */
#include "bam/io/IndexDisagreement.h"

#include <stdexcept>
#include <utility>

#include "bam/header/BamErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM {
namespace {

// Shared start of every mismatch message, so all four messages read alike.
constexpr std::string_view kMismatch = "index does not match BAM file: ";

}  // namespace

IndexDisagreement::IndexDisagreement(const BamReader& reader, std::string indexName, std::uint64_t numReads)
    : reader_{reader}
    , indexName_{std::move(indexName)}
    , numReads_{numReads}
{}

void IndexDisagreement::EndsBefore(std::uint64_t row) const
{
    // Runs before the message is built, so a cut-short file is reported as such rather than as a
    // wrong index.
    reader_.RequireWhole();
    throw std::runtime_error{Utility::ErrorText{
        BamErrors::IndexedBamReader, std::string{kMismatch} + "the file's records end before row " +
                                         std::to_string(row) + " of its index (" + Utility::Counted(numReads_, "row") +
                                         "), and the file is whole:"}
                                 .File(reader_.FileName())
                                 .Name("index", indexName_)};
}

void IndexDisagreement::NoRecordAt(std::uint64_t row, std::uint64_t virtualOffset) const
{
    reader_.RequireWhole();
    throw std::runtime_error{Utility::ErrorText{
        BamErrors::IndexedBamReader, std::string{kMismatch} + "row " + std::to_string(row) + " gives offset " +
                                         std::to_string(virtualOffset) + ", where the file holds no record:"}
                                 .File(reader_.FileName())
                                 .Name("index", indexName_)};
}

void IndexDisagreement::RequireDataAt(std::uint64_t row, std::uint64_t virtualOffset) const
{
    reader_.RequireWhole();
    // Only a miss of the data becomes the index's error; otherwise this returns and the caller
    // reports the seek's own failure.
    if (reader_.OffsetMissesData(virtualOffset)) NoRecordAt(row, virtualOffset);
}

void IndexDisagreement::OtherHoleNumber(std::uint64_t row, std::int32_t expected, const BamRecord& found) const
{
    reader_.RequireWhole();
    // The read comes first, as in every error about a read in a file.
    throw std::runtime_error{Utility::ErrorText{
        BamErrors::IndexedBamReader, std::string{kMismatch} + "row " + std::to_string(row) + " lists hole number " +
                                         std::to_string(expected) + ", its offset holds a read of hole number " +
                                         std::to_string(found.HoleNumber()) + ":"}
                                 .Read(found.Raw().Name())
                                 .File(reader_.FileName())
                                 .Name("index", indexName_)};
}

void IndexDisagreement::RecordsAfterLastRow() const
{
    // Reached when records remain past the index's last row; the message gives the index's row
    // count.
    reader_.RequireWhole();
    throw std::runtime_error{
        Utility::ErrorText{BamErrors::IndexedBamReader,
                           std::string{kMismatch} + "the file holds records after the last row of its index (" +
                               Utility::Counted(numReads_, "row") + "); the index was written for a shorter file:"}
            .File(reader_.FileName())
            .Name("index", indexName_)};
}

}  // namespace Veskor::BAM
