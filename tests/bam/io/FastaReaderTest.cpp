/*
 * Tests FastaReader: its extension check, which runs before any file is opened; its parsing of
 * FASTA and FASTQ text; and its errors for missing, folder and damaged inputs. Each parse case is
 * written once as plain text and once as gzip, and both must give the same records. ReadAll
 * collects (name, bases) pairs by walking the reader with a range-for, and WriteGzip produces the
 * compressed copies.
 */
#include "bam/io/FastaReader.h"

#include <zlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/bam/io/TestFiles.h"
#include "tests/support/Files.h"

namespace Veskor::BAM {
namespace {

using TestSupport::WriteFile;
using Record = std::pair<std::string, std::string>;

void WriteGzip(const std::string& path, const std::string& text)
{
    gzFile file = gzopen(path.c_str(), "wb");
    // A failed open returns from this helper only, so the test goes on and its later reads fail
    // instead.
    ASSERT_NE(file, nullptr) << path;
    gzwrite(file, text.data(), static_cast<unsigned>(text.size()));
    gzclose(file);
}

// Copies each sequence's name and bases in file order, so a whole file can be compared with one
// vector equality.
std::vector<Record> ReadAll(const std::string& path)
{
    FastaReader reader{path};
    std::vector<Record> records;
    for (const FastaSequence& sequence : reader) {
        records.emplace_back(sequence.Name(), sequence.Bases());
    }
    return records;
}

class FastaReaderTest : public test::TempDirTest
{};

TEST_F(FastaReaderTest, AcceptsFastaEndingsInAnyCaseAndRejectsOthersWithoutTouchingTheFile)
{
    // The check is by ending and ignores case, so "sofa" passes without a dot, and ".gz" may
    // follow a FASTA ending.
    for (const std::string name : {"adapters.FA", "a.Fasta.GZ", "x.fsa", "sofa", "b.fa.gz"}) {
        EXPECT_TRUE(HasFastaExtension(name)) << name;
    }
    // None of these files exists, so getting the extension error rather than an open error shows
    // that the name is refused before the file is touched.
    for (const std::string name : {"adapters.gz", "adapters.txt", "fa.txt"}) {
        EXPECT_FALSE(HasFastaExtension(name)) << name;
        try {
            FastaReader reader{Path(name)};
            ADD_FAILURE() << "accepted " << name;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string{e.what()},
                      "[vkbam] FASTA reader ERROR: not a recognized FASTA extension:\n  file: " + Path(name));
        }
    }
}

struct ParseCase
{
    const char* label;
    std::string text;
    std::vector<Record> expected;
};

class FastaParseTest : public test::TempDirTest, public ::testing::WithParamInterface<ParseCase>
{};

TEST_P(FastaParseTest, YieldsTrimmedRecordsFromPlainAndGzipFiles)
{
    const ParseCase& param = GetParam();
    WriteFile(Path("plain.fa"), param.text);
    // The gzip copy is named "packed.fa" with no ".gz", so reading it must rely on the content
    // alone.
    WriteGzip(Path("packed.fa"), param.text);
    EXPECT_EQ(ReadAll(Path("plain.fa")), param.expected);
    // A gzip stream is recognised by its content, not by its name.
    EXPECT_EQ(ReadAll(Path("packed.fa")), param.expected);
}

std::string LongSequence()
{
    std::string bases;
    // A fixed, repeatable base pattern: i=1 gives (7+0)%4=3, 'T', and i=3 gives (21+1)%4=2, 'G'.
    for (int i = 0; i < 40000; ++i) bases.push_back("ACGT"[(i * 7 + i / 3) % 4]);
    return bases;
}

std::string WrapLines(const std::string& bases, std::size_t width)
{
    std::string text;
    // The last chunk may be shorter than width; every chunk gets its own newline, so 40000 bases
    // at width 80 make 500 lines.
    for (std::size_t i = 0; i < bases.size(); i += width) text += bases.substr(i, width) + "\n";
    return text;
}

// The rules these cases pin down: a name stops at the first blank; CR and empty lines are dropped;
// a header right after a header gives empty bases; text before the first header is skipped; a
// FASTQ quality line starting with '@' is not taken as a header; a lone '>' at the end adds no
// record.
INSTANTIATE_TEST_SUITE_P(
    Cases, FastaParseTest,
    ::testing::Values(ParseCase{"comment", ">adA some comment\nACGT\n\nTTGA\n", {{"adA", "ACGTTTGA"}}},
                      ParseCase{"crlf", ">adA x\r\nACGT\r\n\r\nTTGA\r\n", {{"adA", "ACGTTTGA"}}},
                      ParseCase{"headerAfterHeader", ">a\n>b\nAC\n", {{"a", ""}, {"b", "AC"}}},
                      ParseCase{"textBeforeFirstHeader", "junk line\nmore\n>a\nAC", {{"a", "AC"}}},
                      ParseCase{"blanksInsideKeptEndsTrimmed", ">a\n  AC GT\t\n", {{"a", "AC GT"}}},
                      ParseCase{"fastqQualityStartingWithAt",
                                "@r1 desc\nACGT\n+\n@@II\n@r2\nGG\n+r2\nII\n",
                                {{"r1", "ACGT"}, {"r2", "GG"}}},
                      ParseCase{"fastqMissingQuality", "@r1\nACGT\n+\n", {{"r1", "ACGT"}}}, ParseCase{"empty", "", {}},
                      ParseCase{"lastByteIsHeader", ">a\nAC\n>", {{"a", "AC"}}},
                      ParseCase{"noNewlineAtEnd", ">a\nAC\n>b\nTT", {{"a", "AC"}, {"b", "TT"}}},
                      ParseCase{"longerThanReadBuffer",
                                ">big\n" + WrapLines(LongSequence(), 80) + ">tail\nA\n",
                                {{"big", LongSequence()}, {"tail", "A"}}}),
    [](const auto& info) { return std::string{info.param.label}; });

TEST_F(FastaReaderTest, PlainFileNamedAsGzipIsReadAsText)
{
    WriteFile(Path("adapters.fa.gz"), ">a\nACGT\n");
    EXPECT_EQ(ReadAll(Path("adapters.fa.gz")), (std::vector<Record>{{"a", "ACGT"}}));
}

TEST_F(FastaReaderTest, StaysFinishedAfterTheEnd)
{
    WriteFile(Path("one.fa"), ">a\nAC\n");
    FastaReader reader{Path("one.fa")};
    FastaSequence record;
    ASSERT_TRUE(reader.GetNext(record));
    EXPECT_FALSE(reader.GetNext(record));
    EXPECT_FALSE(reader.GetNext(record));
    EXPECT_EQ(record.Name(), "a");
    EXPECT_EQ(record.Bases(), "AC");
}

TEST_F(FastaReaderTest, MissingFileAndDirectoryFailAtOpeningWithWhatTheyAre)
{
    const std::string missing = Path("missing.fa");
    try {
        FastaReader reader{missing};
        ADD_FAILURE() << "opened a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string{e.what()}, "[vkbam] kseq FASTX reader ERROR: could not open file:\n  file: " + missing +
                                             "\n\n  reason: No such file or directory");
    }
    // The name passes the extension check, so it is the folder test at opening that has to refuse
    // it.
    std::filesystem::create_directory(Path("dir.fa"));
    EXPECT_THAT([&] { FastaReader reader{Path("dir.fa")}; },
                ::testing::ThrowsMessage<std::runtime_error>(
                    "[vkcore] input file ERROR: input is not a regular file but a folder:\n  file: " + Path("dir.fa")));
}

// Reads until the reader gives up; a reader that loops forever fails by the test timeout.
void ExpectReadError(const std::string& path)
{
    EXPECT_THAT(
        [&] {
            FastaReader reader{path};
            FastaSequence record;
            while (reader.GetNext(record)) {
            }
        },
        ::testing::ThrowsMessage<std::runtime_error>(::testing::StartsWith(
            "[vkbam] kseq FASTX reader ERROR: could not read file:\n  file: " + path + "\n  reason: ")));
}

TEST_F(FastaReaderTest, CorruptOrCutGzipStreamEndsWithAnError)
{
    std::string text;
    // 2000 records of 60 bases each make a gzip stream long enough that its middle lies deep
    // inside the deflate data.
    for (int i = 0; i < 2000; ++i) text += ">r" + std::to_string(i) + "\n" + LongSequence().substr(i, 60) + "\n";
    WriteGzip(Path("good.fa.gz"), text);
    const std::string packed = TestSupport::ReadFile(Path("good.fa.gz"));

    std::string corrupt = packed;
    // XOR-ing 64 bytes one third of the way in garbles the compressed data while leaving the gzip
    // header readable.
    for (std::size_t i = packed.size() / 3; i < packed.size() / 3 + 64; ++i) corrupt[i] ^= 0x5a;
    WriteFile(Path("corrupt.fa.gz"), corrupt);
    ExpectReadError(Path("corrupt.fa.gz"));

    // Half the stream stops in the middle of the deflate data, so the read must fail rather than
    // end quietly.
    WriteFile(Path("cut.fa.gz"), packed.substr(0, packed.size() / 2));
    ExpectReadError(Path("cut.fa.gz"));
}

}  // namespace
}  // namespace Veskor::BAM
