#pragma once

#include <htslib/sam.h>

#include <memory>
#include <string>
#include <vector>

#include "bam/header/HtslibHandles.h"

namespace Veskor::TestSupport {

// Owners of htslib handles, so a failed assertion that leaves a test early leaks nothing.
using BAM::internal::BgzfPtr;
using BAM::internal::HtsFilePtr;
using BAM::internal::SamHeaderPtr;

struct BamRecordDeleter
{
    void operator()(bam1_t* record) const { bam_destroy1(record); }
};
using BamRecordPtr = std::unique_ptr<bam1_t, BamRecordDeleter>;

inline BamRecordPtr MakeBamRecord() { return BamRecordPtr{bam_init1()}; }

// The header and every record of a SAM/BAM file, read with htslib alone.
struct BamContents
{
    SamHeaderPtr header;
    std::vector<BamRecordPtr> records;
};

// Throws std::runtime_error when the file cannot be opened or read to its end.
BamContents ReadBam(const std::string& path);

// The inflated bytes of a BGZF file (a BAM file's header and records as they are encoded). Throws
// std::runtime_error when the file cannot be opened or read to its end.
std::string InflatedBgzf(const std::string& path);

}  // namespace Veskor::TestSupport
