#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "bam/io/BamReader.h"
#include "bam/io/VkiRowStream.h"
#include "bam/record/BamRecord.h"
#include "core/runfiles/PinnedInput.h"
#include "src/tools/undo/NonPassingReads.h"
#include "src/tools/undo/StitchRecords.h"

namespace Veskor::Deconcat {

// The non-passing reads of one ZMW at a time, read in step with the input, for a non-passing
// file that comes in ascending ZMW order as the input does (split writes both in the input's
// order). Holds the reads of the ZMW asked last and of the two last kept, never those of the whole
// file, and checks the file against its index record by record, and each ZMW's reads for
// overlaps, as NonPassingReads does, with its errors.
class NonPassingStream
{
public:
    // Opens the file of `file` (decompressing on `threads`) and its index, `index`, through their
    // pins. Throws the reader's, the index's and the pins' errors.
    NonPassingStream(const Utility::PinnedInput& file, const Utility::PinnedInput& index, BAM::ReaderThreads threads);

    // The reads of one ZMW, and whether the file holds any record of it.
    struct Zmw
    {
        int32_t holeNumber = 0;
        bool inFile = false;
        NonPassingReads reads;
    };

    // The reads of ZMW `holeNumber`: a kept one, or one after every ZMW asked before; valid until
    // the next call. Throws the errors above, and std::logic_error for a ZMW the file was read
    // past without keeping it.
    const Zmw& Of(int32_t holeNumber);
    // Keeps the ZMW asked last, for Of, until two more are kept.
    void Keep();

    // Reads the rest of the file, checking it as above. Returns the number of distinct ZMWs the
    // file holds.
    std::size_t Finish();

private:
    // Gathers the records of ZMW `holeNumber` at the file's place (none when it stands at another).
    void Gather(int32_t holeNumber, Zmw& into);
    void Advance();

    std::string fileName_;
    BAM::BamReader reader_;
    BAM::VkiRowStream index_;
    std::map<int32_t, NameStrand> readGroupStrands_;
    BAM::BamRecord next_;  // the record the file stands at
    bool haveNext_ = false;
    std::size_t records_ = 0;  // records read
    std::size_t zmws_ = 0;     // distinct ZMWs gathered
    bool gathered_ = false;
    int32_t lastGathered_ = 0;  // the hole number gathered last
    Zmw asked_;
    bool askedValid_ = false;
    std::array<Zmw, 2> kept_;
    std::size_t keptCount_ = 0;
};

}  // namespace Veskor::Deconcat
