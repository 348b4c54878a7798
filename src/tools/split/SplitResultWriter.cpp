/*
 * Writes chunk results in order on the writer thread. Each record is put into its read group's
 * SEGMENT form under the output header and then written to the main or the non-passing BAM, as its
 * list in the result says. After that come the read-length rows, the statistics sum, and the
 * return of spent records to the pools.
 */
#include "src/tools/split/SplitResultWriter.h"

#include <stdexcept>
#include <utility>

#include "bam/header/BamErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::Deconcat {

// The main writer is constructed before the non-passing one because that is the order the members
// are declared in.
DeconcatBamWriter::DeconcatBamWriter(const std::string& mainFileName, const std::string& nonPassingFileName,
                                     const BAM::BamHeader& header, BAM::WriterThreads mainThreads,
                                     BAM::WriterThreads nonPassingThreads)
    : main{mainFileName, header, mainThreads}
    , nonPassing{nonPassingFileName, header, nonPassingThreads}
{}

void WriteReadLengthRow(std::ostream& out, const ReadLengthRow& row)
{
    out << row.zmw << ',' << row.original_read_length << ',' << row.m_read_length << ',' << row.concatenation_factor
        << '\n';
}

SplitResultWriter::SplitResultWriter(BAM::BamHeader outputHeader, DeconcatBamWriter& writers, std::ostream& readLengths,
                                     RecordPool* pool, RecordPool* pieces)
    : readGroups_{std::move(outputHeader)}
    , writers_{writers}
    , readLengths_{readLengths}
    , pool_{pool}
    , pieces_{pieces}
{}

void SplitResultWriter::ToOutputReadGroup(BAM::BamRecord& record)
{
    // Missing RG is an error for segment and non-passing reads alike, and the message names the
    // read.
    const auto id = record.Raw().TagText("RG");
    if (!id) {
        throw std::runtime_error{Utility::ErrorText{BAM::BamErrors::BamRecord,
                                                    "read without a read group (RG tag) cannot be "
                                                    "written as a segment read:"}
                                     .Read(record.Raw().Name())};
    }
    // The lambda builds the SEGMENT read group from the record's own header. A failed header
    // lookup is rethrown with the read's name attached.
    readGroups_.Finish(record, *id, [&] {
        BAM::ReadGroupRecord readGroup;
        try {
            readGroup = record.Header().ReadGroup(std::string{*id});
        } catch (const std::exception& e) {
            throw std::runtime_error{Utility::ErrorText::Headless(e.what()).Read(record.Raw().Name())};
        }
        // ConvertToSegment changes the read group, and its new Id is what the record is given.
        readGroup.ConvertToSegment();
        return readGroup.Id();
    });
}

WrittenCount SplitResultWriter::Write(DeconcatResult& result)
{
    WrittenCount written;
    for (BAM::BamRecord& record : result.segmentReads) {
        ToOutputReadGroup(record);
        // Only main-file reads add to the returned counts.
        const int64_t bases = record.Raw().SequenceLength();
        writers_.main.Write(record);
        written.bases += bases;
        ++written.reads;
    }
    for (BAM::BamRecord& record : result.nonPassingReads) {
        ToOutputReadGroup(record);
        writers_.nonPassing.Write(record);
    }
    // Rows follow their result's records, so the CSV stays in the same order as the main BAM.
    for (const ReadLengthRow& row : result.readLengths) WriteReadLengthRow(readLengths_, row);
    statistics_ += result.statistics;
    // Records are given to the pools only after every write has succeeded; a null pool means they
    // are simply dropped with the result.
    if (pool_ != nullptr) pool_->Give(result.spentInputs);
    if (pieces_ != nullptr) pieces_->Give(result.segmentReads);
    // The reset leaves the caller's result empty, which is how Write consumes it.
    result = DeconcatResult{};
    return written;
}

}  // namespace Veskor::Deconcat
