#pragma once

#include <htslib/sam.h>

#include <stdexcept>
#include <string>

#include "bam/header/BamHeader.h"
#include "bam/header/HtslibHandles.h"
#include "bam/header/ReadGroupId.h"
#include "bam/record/BamRecord.h"

namespace Veskor::Deconcat::Sam {

// Read-group id of the CCS reads of movie "mv", as the header code computes it.
inline std::string CcsId() { return BAM::ReadGroupIdOf("mv", "CCS"); }
inline std::string SubreadId() { return BAM::ReadGroupIdOf("mv", "SUBREAD"); }

inline std::string HeaderText()
{
    return "@HD\tVN:1.6\tSO:unknown\tvk:5.0.0\n"
           "@RG\tID:" +
           CcsId() +
           "\tPL:VESKOR\tDS:READTYPE=CCS;Ipd:CodecV1=ip;PulseWidth:CodecV1=pw\tPU:mv\tPM:VANTAGE\n"
           "@RG\tID:" +
           SubreadId() + "\tPL:VESKOR\tDS:READTYPE=SUBREAD\tPU:mv\tPM:VANTAGE\n";
}

// One record parsed from a SAM line against the header text, as htslib reads it.
inline BAM::BamRecord RecordFromSam(const BAM::BamHeader& header, std::string line)
{
    const std::string text = header.ToSam();
    BAM::internal::SamHeaderPtr hts{sam_hdr_parse(text.size(), text.c_str())};
    BAM::RawBamRecord raw;
    kstring_t buffer{line.size(), line.size() + 1, line.data()};
    if (!hts || sam_parse1(&buffer, hts.get(), raw.HtslibRecord()) < 0)
        throw std::runtime_error{"test SAM line does not parse: " + line};
    raw.RebuildTagIndex();
    return BAM::BamRecord{std::move(raw), header};
}

}  // namespace Veskor::Deconcat::Sam
