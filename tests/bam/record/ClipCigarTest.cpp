/*
 * Table-driven checks of ClipCigar. A local parser turns CIGAR text into CigarOperation values in
 * the BAM raw encoding. ClipCigar then cuts clipFront query bases from one end and clipBack from
 * the other. The result is printed back to text and compared with the expected CIGAR, and the
 * returned shift is compared as well. The reverse flag decides which genomic end each count
 * applies to.
 */
#include "bam/record/ClipCigar.h"

#include <gtest/gtest.h>

#include <string>

namespace Veskor::BAM::internal {
namespace {

using Data::CigarOperation;

// Digits build up the length. Each operation letter then emits length << 4 | its index in codes,
// the BAM packing in which the low four bits hold the operation, and resets the length.
std::vector<CigarOperation> Parse(const std::string& text)
{
    static const std::string codes = "MIDNSHP=X";
    std::vector<CigarOperation> ops;
    uint32_t length = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            length = length * 10 + static_cast<uint32_t>(c - '0');
        } else {
            ops.push_back(CigarOperation::FromRaw(length << 4 | static_cast<uint32_t>(codes.find(c))));
            length = 0;
        }
    }
    return ops;
}

// The inverse of Parse, used for comparison: it writes the length and then the operation letter
// for each operation.
std::string Text(const std::vector<CigarOperation>& ops)
{
    std::string text;
    for (const auto op : ops) text += std::to_string(op.Length()) + op.Char();
    return text;
}

struct CigarCase
{
    std::string name;
    std::string cigar;
    bool reverse;
    uint64_t clipFront;
    uint64_t clipBack;
    std::string expected;
    // The number of reference bases consumed by whatever is cut from the genomic start.
    int64_t shift;
};

class ClipCigarTable : public ::testing::TestWithParam<CigarCase>
{};

TEST_P(ClipCigarTable, CutsQueryBasesAndMeasuresTheShift)
{
    const CigarCase& c = GetParam();
    auto ops = Parse(c.cigar);
    const int64_t shift = ClipCigar(ops, c.reverse, c.clipFront, c.clipBack);
    EXPECT_EQ(Text(ops), c.expected);
    EXPECT_EQ(shift, c.shift);
}

// FrontStraddlesDeletion cuts 6 query bases from 5=2D5=. This removes the 5= (5 reference bases),
// the 2D it crosses (2) and one = (1), leaving 4= with a shift of 8. With reverse set, the native
// front is the genomic end, so the same cut shifts by 0. ReverseNativeBackMovesPosition cuts 3S
// and one = from the genomic start, for a shift of 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipCigarTable,
    ::testing::Values(CigarCase{"FrontEndsBeforeDeletion", "5=2D5=", false, 5, 0, "2D5=", 5},
                      CigarCase{"FrontStraddlesDeletion", "5=2D5=", false, 6, 0, "4=", 8},
                      CigarCase{"FrontStraddlesShortDeletion", "5=1D5=", false, 6, 0, "4=", 7},
                      CigarCase{"FrontStraddlesSkip", "5=300N5=", false, 7, 0, "3=", 307},
                      CigarCase{"BackStraddlesDeletion", "5=2D5=", false, 0, 6, "4=", 0},
                      CigarCase{"BothEndsInOneOperation", "10=", false, 3, 3, "4=", 3},
                      CigarCase{"InsertionShortenedNoShift", "2=3I2=", false, 3, 0, "2I2=", 2},
                      CigarCase{"InsertionRemovedWhole", "2=3I2=", false, 5, 0, "2=", 2},
                      CigarCase{"SoftClipConsumesNoReference", "3S5=", false, 4, 0, "4=", 1},
                      CigarCase{"HardClipsRemovedWhole", "2H3S5=2H", false, 4, 1, "3=", 1},
                      CigarCase{"PaddingRemovedWhole", "3=1P3=", false, 4, 0, "2=", 4},
                      CigarCase{"EmptyClipKeepsMiddleDeletion", "5=2D5=", false, 5, 5, "2D", 5},
                      CigarCase{"ReverseNativeFrontIsGenomicEnd", "3S5=2D5=", true, 4, 0, "3S5=2D1=", 0},
                      CigarCase{"ReverseNativeBackMovesPosition", "3S5=2D5=", true, 0, 4, "4=2D5=", 1},
                      CigarCase{"ReverseDeletionStraddled", "5=2D5=", true, 6, 0, "4=", 0},
                      CigarCase{"NothingToCut", "5=2D5=", false, 0, 0, "5=2D5=", 0}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace Veskor::BAM::internal
