// The writer's own record bytes against htslib's BAM writer, byte for byte: every field of the
// core, the name without its padding, and a CIGAR too long for the record.
#include "bam/io/BamRecordBytes.h"

#include <htslib/bgzf.h>
#include <htslib/sam.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tests/bam/io/TestBam.h"
#include "tests/bam/io/TestFiles.h"
#include "tests/support/Files.h"
#include "tests/support/Htslib.h"

namespace Veskor::BAM {
namespace {

using TestSupport::BamRecordPtr;

class BamRecordBytesTest : public test::TempDirTest
{
protected:
    BamRecordBytesTest() : header_{sam_hdr_parse(std::string{kHeader}.size(), kHeader)} {}

    BamRecordPtr Parse(const std::string& line)
    {
        BamRecordPtr record = TestSupport::MakeBamRecord();
        // htslib cuts the text it parses in place.
        std::string copy = line;
        kstring_t text{copy.size(), copy.size() + 1, copy.data()};
        EXPECT_GE(sam_parse1(&text, header_.get(), record.get()), 0) << line.substr(0, 100);
        return record;
    }

    // What htslib's BAM writer makes of the record: its uncompressed stream, or nothing when it
    // refuses the record.
    std::string HtslibBytes(const bam1_t& record)
    {
        const std::string path = Path("htslib.raw");
        {
            TestSupport::BgzfPtr out{bgzf_open(path.c_str(), "wu")};
            if (bam_write1(out.get(), &record) < 0) return {};
        }
        return TestSupport::ReadFile(path);
    }

    static constexpr const char* kHeader = "@HD\tVN:1.6\n@SQ\tSN:chr1\tLN:1000000\n@SQ\tSN:chr2\tLN:5000\n";
    TestSupport::SamHeaderPtr header_;
};

TEST_F(BamRecordBytesTest, BytesAreThoseHtslibWrites)
{
    std::string longCigar;
    for (int i = 0; i < 35000; ++i) longCigar += "2=1X";
    // Names of every padding: 13 characters and the NUL take 2 NULs more, 15 none.
    const std::vector<std::string> lines{
        "movie1/1/0_10\t4\t*\t0\t255\t*\t*\t0\t0\tACGTACGTAC\t*\tzm:i:1\trq:f:0.5\tpw:B:C,1,2,3",
        "movie1/123/0_10\t4\t*\t0\t255\t*\t*\t0\t0\tACGTACGTAC\t!!!!!!!!!!",
        "m/2\t83\tchr2\t11\t33\t2S5=2I3=1D2X1S\tchr1\t500\t-120\t" + test::Bases(15, 4) + "\t*\tRG:Z:x",
        "m/3\t0\tchr1\t101\t60\t" + longCigar + "\t=\t101\t0\t" + test::Bases(105000, 3) + "\t*\tzm:i:3",
        "m/4\t4\t*\t0\t255\t*\t*\t0\t0\t*\t*",
    };
    for (const std::string& line : lines) {
        const BamRecordPtr record = Parse(line);
        const std::string expected = HtslibBytes(*record);
        ASSERT_FALSE(expected.empty());
        std::string bytes = "kept";
        ASSERT_TRUE(AppendBamRecordBytes(*record, bytes)) << line.substr(0, 40);
        EXPECT_TRUE(bytes == "kept" + expected) << line.substr(0, 40);
        // The head and the record's own bytes behind it are the same bytes; a long CIGAR's all
        // go to the head.
        std::string head = "kept";
        std::string_view rest = "stale";
        ASSERT_TRUE(AppendBamRecordHead(*record, head, rest)) << line.substr(0, 40);
        EXPECT_TRUE(head + std::string{rest} == "kept" + expected) << line.substr(0, 40);
        const bool longCigar = record->core.n_cigar > 0xffffU;
        const auto own = static_cast<std::size_t>(record->l_data - record->core.l_qname);
        EXPECT_EQ(rest.size(), longCigar ? 0 : own) << line.substr(0, 40);
    }
    EXPECT_GT(Parse(lines[0])->core.l_extranul, 0);
    EXPECT_EQ(Parse(lines[1])->core.l_extranul, 0);
    EXPECT_GT(Parse(lines[3])->core.n_cigar, 0xffffU);
}

// What BAM cannot hold is refused by both, and nothing is appended.
TEST_F(BamRecordBytesTest, RecordsHtslibRefusesAreRefused)
{
    // htslib makes no record of so long a name: its name is put in by hand.
    const BamRecordPtr longName = Parse("m/1\t4\t*\t0\t255\t*\t*\t0\t0\tACGT\t*");
    std::string data(300, 'n');
    data.append(4, '\0');
    data.append(reinterpret_cast<const char*>(longName->data) + longName->core.l_qname,
                static_cast<std::size_t>(longName->l_data - longName->core.l_qname));
    // bam_destroy1 frees the data with free().
    std::free(longName->data);
    longName->data = static_cast<std::uint8_t*>(std::malloc(data.size()));
    ASSERT_NE(longName->data, nullptr);
    longName->m_data = data.size();
    std::memcpy(longName->data, data.data(), data.size());
    longName->l_data = static_cast<int>(data.size());
    longName->core.l_qname = 304;
    longName->core.l_extranul = 3;
    const BamRecordPtr farOff = Parse("m/2\t0\tchr1\t101\t60\t4=\t*\t0\t0\tACGT\t*");
    farOff->core.pos = 1LL << 32;
    std::string longSkip;
    for (int i = 0; i < 70000; ++i) longSkip += "4000N";
    const BamRecordPtr longSpan = Parse("m/3\t0\tchr1\t1\t60\t1=" + longSkip + "\t*\t0\t0\tA\t*");

    for (const bam1_t* record : {longName.get(), farOff.get(), longSpan.get()}) {
        EXPECT_TRUE(HtslibBytes(*record).empty());
        std::string bytes = "kept";
        EXPECT_FALSE(AppendBamRecordBytes(*record, bytes));
        EXPECT_EQ(bytes, "kept");
        std::string_view rest;
        EXPECT_FALSE(AppendBamRecordHead(*record, bytes, rest));
        EXPECT_EQ(bytes, "kept");
    }
    std::string bytes;
    errno = 0;
    AppendBamRecordBytes(*longName, bytes);
    EXPECT_EQ(errno, EOVERFLOW);
}

}  // namespace
}  // namespace Veskor::BAM
