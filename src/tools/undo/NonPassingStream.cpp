/*
 * Reads the non-passing file one ZMW at a time beside its hole-number index. Advance takes one
 * record and one index row together and throws when they disagree, and Gather collects the run of
 * records with one hole number and seals it. Of answers requests in ascending hole order, from the
 * two kept slots, from the last answer or by reading forward. Keep moves the last answer into the
 * kept ring, and Finish drains the rest so that each record is still checked against the index.
 */
#include "src/tools/undo/NonPassingStream.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace Veskor::Deconcat {

NonPassingStream::NonPassingStream(const Utility::PinnedInput& file, const Utility::PinnedInput& index,
                                   BAM::ReaderThreads threads)
    : fileName_{file.FileName()}
    , reader_{file, threads}
    , index_{index, BAM::VKI_HOLE_NUMBER}
    , readGroupStrands_{NonPassingReads::ReadGroupStrands(reader_.Header())}
{
    Advance();
}

void NonPassingStream::Advance()
{
    next_ = BAM::BamRecord{};
    haveNext_ = reader_.GetNext(next_);
    BAM::VkiRowStream::Row row;
    const bool haveRow = index_.Next(row);
    // records_ still counts only the records before this one, so it is the 0-based row that
    // disagrees.
    if (haveNext_ != haveRow || (haveNext_ && next_.HoleNumber() != row.holeNumber))
        NonPassingReads::ThrowDisagrees(reader_, index_.FileName(), index_.NumReads(), records_);
    if (haveNext_) ++records_;
}

void NonPassingStream::Gather(int32_t holeNumber, Zmw& into)
{
    into.holeNumber = holeNumber;
    into.inFile = false;
    into.reads.Clear();
    while (haveNext_ && next_.HoleNumber() == holeNumber) {
        into.inFile = true;
        into.reads.Add(next_, readGroupStrands_);
        Advance();
    }
    into.reads.Seal(fileName_);
    if (into.inFile) ++zmws_;
    gathered_ = true;
    lastGathered_ = holeNumber;
}

const NonPassingStream::Zmw& NonPassingStream::Of(int32_t holeNumber)
{
    // Bounded by keptCount_ so that an unused slot, whose default hole number is 0, never answers
    // for ZMW 0.
    for (std::size_t i = 0; i < std::min<std::size_t>(keptCount_, kept_.size()); ++i) {
        if (kept_[i].holeNumber == holeNumber) return kept_[i];
    }
    if (askedValid_ && asked_.holeNumber == holeNumber) return asked_;
    // Its reads were read over and not kept: an empty answer would stitch reads that are copied.
    if (gathered_ && holeNumber <= lastGathered_) {
        throw std::logic_error{"the non-passing reads of ZMW " + std::to_string(holeNumber) +
                               " were asked for after the file was read past them"};
    }
    while (haveNext_ && next_.HoleNumber() < holeNumber) Gather(next_.HoleNumber(), asked_);
    Gather(holeNumber, asked_);
    askedValid_ = true;
    return asked_;
}

void NonPassingStream::Keep()
{
    // A ring of two: the third Keep overwrites slot 0, the first kept ZMW.
    std::swap(kept_[keptCount_++ % kept_.size()], asked_);
    askedValid_ = false;
}

std::size_t NonPassingStream::Finish()
{
    askedValid_ = false;
    while (haveNext_) Gather(next_.HoleNumber(), asked_);
    return zmws_;
}

}  // namespace Veskor::Deconcat
