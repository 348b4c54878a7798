#include "bam/record/RecordTag.h"

#include <array>
#include <stdexcept>

#include "bam/record/PerBaseTag.h"

namespace Veskor::BAM {
namespace {

constexpr std::size_t TAG_COUNT = 48;

// The per-pulse flag comes from the per-base tag table, which decides it for every reader.
constexpr RecordTagEntry Entry(std::string_view label) { return {label, IsPerPulseTag(label)}; }

constexpr std::array<RecordTagEntry, TAG_COUNT> kTable{{
    Entry("pv"), Entry("pt"), Entry("bq"), Entry("bc"), Entry("cx"), Entry("dl"), Entry("dr"), Entry("di"),
    Entry("ds"), Entry("dq"), Entry("dt"), Entry("zm"), Entry("fi"), Entry("fp"), Entry("iq"), Entry("ip"),
    Entry("pq"), Entry("CG"), Entry("mq"), Entry("np"), Entry("pa"), Entry("ps"), Entry("pm"), Entry("pi"),
    Entry("pd"), Entry("pc"), Entry("px"), Entry("pe"), Entry("pg"), Entry("pw"), Entry("qe"), Entry("we"),
    Entry("qs"), Entry("ws"), Entry("rq"), Entry("RG"), Entry("ri"), Entry("rp"), Entry("sc"), Entry("sz"),
    Entry("sn"), Entry("sf"), Entry("sq"), Entry("st"), Entry("MM"), Entry("ML"), Entry("  "), Entry("  "),
}};

}  // namespace

const RecordTagEntry& RecordTagTableEntry(RecordTagId id)
{
    const auto index = static_cast<int32_t>(id);
    // The run's handler writes this text into the FATAL log line and the alarm it makes of an
    // escaping error, so the text is part of tarno's output and stays fixed.
    if (index < 0 || static_cast<std::size_t>(index) >= TAG_COUNT) throw std::out_of_range{"_Map_base::at"};
    return kTable[static_cast<std::size_t>(index)];
}

std::string RecordTagLabel(RecordTagId id) { return std::string{RecordTagTableEntry(id).label}; }

}  // namespace Veskor::BAM
