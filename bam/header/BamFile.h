#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bam/header/BamHeader.h"
#include "bam/header/HtslibHandles.h"
#include "core/runfiles/PinnedInput.h"

namespace Veskor::BAM {

// A BAM file that was opened, found to be BAM, passed the end-of-file check and whose header
// was read. Keeps the name, the header and the pin it was opened through, if any; readers reopen
// the file by name, through that pin.
class BamFile
{
public:
    // Opens and checks the file and reads its header; a missing end-of-file block is accepted
    // with a WARN log line. Throws std::runtime_error naming the file when it cannot be opened,
    // is not BAM, fails the end-of-file check or has no readable header.
    explicit BamFile(std::string fileName);
    // The same for the file of `pin`, opened through it now and by every reader of this file.
    // Throws as above, and the pin's error.
    explicit BamFile(std::shared_ptr<const Utility::PinnedInput> pin);

    // Copying opens and checks the file again. Throws as the constructor.
    BamFile(const BamFile& other);
    BamFile& operator=(const BamFile& other);
    BamFile(BamFile&&) noexcept = default;
    BamFile& operator=(BamFile&&) noexcept = default;
    ~BamFile() = default;

    // The file name exactly as given.
    const std::string& Filename() const { return fileName_; }

    // The file's header, shared with this object.
    const BamHeader& Header() const { return header_; }

    // The pin the file is opened through; null for a file opened by name alone.
    const std::shared_ptr<const Utility::PinnedInput>& Pin() const { return pin_; }

private:
    std::string fileName_;
    std::shared_ptr<const Utility::PinnedInput> pin_;
    BamHeader header_;
};

namespace internal {

// Why a file just opened with hts_open cannot be read as BAM, from the format htslib detected
// on opening (no record is read): "could not read from empty input" for an empty file,
// "expected BAM, encountered " and htslib's description of any other format ("SAM version 1.6
// sequence text", "unknown text", "CRAM version 3.0 compressed sequence data", "empty
// BGZF-compressed data" with a truncation note when the end-of-file block is missing...); empty
// for BAM. Every BAM input is checked here, so that all readers name a foreign file alike.
std::string NotBamReason(htsFile* file);

// Reads the header of a BAM file just opened with hts_open (or OpenHtsFile through `pin`); every
// BAM input goes through here. The declared text length and reference count are first bounded by
// what the file's size can hold once decompressed (each reference needs at least 9 header bytes),
// so a small file cannot make htslib allocate gigabytes before it fails; such a header throws
// std::runtime_error naming the file. Returns null when htslib cannot read the header. Standard
// input ("-") and other streams without a size are not bounded.
SamHeaderPtr ReadBamHeader(htsFile* file, const std::string& fileName, const Utility::PinnedInput* pin = nullptr);

// Reads past the header of a BAM file just opened with hts_open, keeping nothing of it, for a
// file whose header was read before (by BamFile); gives its reference count. False when the
// header cannot be read to its end.
bool SkipBamHeader(htsFile* file, std::int32_t& referenceCount);

}  // namespace internal

}  // namespace Veskor::BAM
