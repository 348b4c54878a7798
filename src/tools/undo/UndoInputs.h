#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bam/record/BamRecord.h"
#include "bam/io/QueryBase.h"

namespace Veskor::Deconcat {

// The name split gives the non-passing companion of `input`: the extension of the last path
// component replaced by ".non_passing.bam" ("dir/x.bam" gives "dir/x.non_passing.bam", "x" gives
// "x.non_passing.bam"; a leading "." starts no extension).
std::string NonPassingName(const std::string& input);

// Throws std::runtime_error "[vkbam] BAM file ERROR: missing EOF block, file may be truncated" with
// the file name unless the BGZF file ends with its end-of-file block; the opening errors otherwise.
void RequireEndOfFileBlock(const std::string& fileName);

// Groups of records that share one hole number, one group per run of consecutive records.
using ZmwGroups = BAM::internal::QueryBase<std::vector<BAM::BamRecord>>;

// The ZMW groups of `input` restricted to `holeNumbers` (ascending, distinct), read through its
// index.
std::unique_ptr<ZmwGroups> MakeZmwGroups(const std::string& input, const std::vector<int32_t>& holeNumbers);

}  // namespace Veskor::Deconcat
