#include "bam/record/RecordTag.h"

#include <array>
#include <stdexcept>

namespace Veskor::BAM {
namespace {

constexpr std::size_t TAG_COUNT = 48;

const std::array<RecordTagEntry, TAG_COUNT>& Table()
{
    static const std::array<RecordTagEntry, TAG_COUNT> table{{
        {"pv", true},  {"pt", true},  {"bq", false}, {"bc", false}, {"cx", false}, {"dl", false}, {"dr", false},
        {"di", false}, {"ds", false}, {"dq", false}, {"dt", false}, {"zm", false}, {"fi", false}, {"fp", false},
        {"iq", false}, {"ip", false}, {"pq", true},  {"CG", false}, {"mq", false}, {"np", false}, {"pa", true},
        {"ps", true},  {"pm", true},  {"pi", true},  {"pd", true},  {"pc", true},  {"px", true},  {"pe", true},
        {"pg", true},  {"pw", false}, {"qe", false}, {"we", false}, {"qs", false}, {"ws", false}, {"rq", false},
        {"RG", false}, {"ri", false}, {"rp", false}, {"sc", false}, {"sz", false}, {"sn", false}, {"sf", true},
        {"sq", false}, {"st", false}, {"MM", false}, {"ML", false}, {"  ", false}, {"  ", false},
    }};
    return table;
}

}  // namespace

void BuildRecordTagTable() { Table(); }

const RecordTagEntry& RecordTagTableEntry(RecordTagId id)
{
    const auto index = static_cast<int32_t>(id);
    // The run's handler writes this text into the FATAL log line and the alarm it makes of an
    // escaping error, so the text is part of tarno's output and stays fixed.
    if (index < 0 || static_cast<std::size_t>(index) >= TAG_COUNT) throw std::out_of_range{"_Map_base::at"};
    return Table()[static_cast<std::size_t>(index)];
}

std::string RecordTagLabel(RecordTagId id) { return std::string{RecordTagTableEntry(id).label}; }

}  // namespace Veskor::BAM
