#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Veskor::BAM {

// The tags the record code knows. QUAL and SEQ stand for the record's own quality and sequence
// fields, not for aux tags.
enum class RecordTagId : int32_t
{
    pv = 0,
    pt,
    bq,
    bc,
    cx,
    dl,
    dr,
    di,
    ds,
    dq,
    dt,
    zm,
    fi,
    fp,
    iq,
    ip,
    pq,
    CG,
    mq,
    np,
    pa,
    ps,
    pm,
    pi,
    pd,
    pc,
    px,
    pe,
    pg,
    pw,
    qe,
    we,
    qs,
    ws,
    rq,
    RG,
    ri,
    rp,
    sc,
    sz,
    sn,
    sf,
    sq,
    st,
    MM,
    ML,
    QUAL,
    SEQ,
};

// One entry of the record tag table: the two-letter label ("  " for QUAL and SEQ) and whether the
// tag holds one value per pulse call rather than per base.
struct RecordTagEntry
{
    std::string_view label;
    bool perPulse;
};

// The table entry of an id. Throws std::out_of_range "_Map_base::at" for an id outside 0..47.
const RecordTagEntry& RecordTagTableEntry(RecordTagId id);

// A copy of the id's two-letter label. Throws as RecordTagTableEntry.
std::string RecordTagLabel(RecordTagId id);

}  // namespace Veskor::BAM
