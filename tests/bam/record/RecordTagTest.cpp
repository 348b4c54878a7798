/*
 * Checks the record tag table, which maps each id from 0 to 47 to a two-character label and a
 * per-pulse flag. Ids outside that range must throw std::out_of_range from both the label lookup
 * and the entry lookup.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bam/record/RecordTag.h"
#include "tests/bam/record/RecordTestSupport.h"

namespace Veskor::BAM {
namespace {

TEST(RecordTagTable, LabelsAndPerPulseFlagsOfAllIds)
{
    // Labels are in id order. The last two entries are the blank labels, which the QUAL and SEQ
    // ids also return below.
    const std::vector<std::string> labels{"pv", "pt", "bq", "bc", "cx", "dl", "dr", "di", "ds", "dq", "dt", "zm",
                                          "fi", "fp", "iq", "ip", "pq", "CG", "mq", "np", "pa", "ps", "pm", "pi",
                                          "pd", "pc", "px", "pe", "pg", "pw", "qe", "we", "qs", "ws", "rq", "RG",
                                          "ri", "rp", "sc", "sz", "sn", "sf", "sq", "st", "MM", "ML", "  ", "  "};
    const std::vector<std::string> perPulse{"pv", "pt", "pq", "pa", "ps", "pm", "pi",
                                            "pd", "pc", "px", "pe", "pg", "sf"};
    for (int32_t id = 0; id < 48; ++id) {
        const auto tag = static_cast<RecordTagId>(id);
        EXPECT_EQ(RecordTagLabel(tag), labels[static_cast<std::size_t>(id)]) << id;
        // Ids 46 and 47 are excluded, so a blank label is never per-pulse. Any other id is
        // per-pulse exactly when its label is listed, e.g. id 0 "pv" is true and id 2 "bq" is
        // false.
        const bool expected = id < 46 && std::find(perPulse.begin(), perPulse.end(),
                                                   labels[static_cast<std::size_t>(id)]) != perPulse.end();
        EXPECT_EQ(RecordTagTableEntry(tag).perPulse, expected) << id;
    }
    EXPECT_EQ(RecordTagLabel(RecordTagId::ds), "ds");
    EXPECT_EQ(RecordTagLabel(RecordTagId::QUAL), "  ");
    EXPECT_EQ(RecordTagLabel(RecordTagId::SEQ), "  ");
}

TEST(RecordTagTable, IdsOutsideTheTableFail)
{
    // 48 is one past the last id, and -1 is below the first.
    for (const int32_t id : {48, -1}) {
        // The expected text is the what() of the standard container's at(), so the label lookup
        // passes that exception on unchanged.
        test::ExpectError<std::out_of_range>([&] { RecordTagLabel(static_cast<RecordTagId>(id)); }, "_Map_base::at");
        EXPECT_THROW(RecordTagTableEntry(static_cast<RecordTagId>(id)), std::out_of_range);
    }
}

}  // namespace
}  // namespace Veskor::BAM
