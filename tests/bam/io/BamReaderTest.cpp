#include "bam/io/BamReader.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/utility/ResourceLimits.h"
#include "core/utility/Sanitizers.h"
#include "tests/bam/io/TestBam.h"
#include "tests/bam/io/TestFiles.h"
#include "tests/support/Files.h"
#include "tests/support/LeakCheck.h"
#include "tests/support/Process.h"

namespace Veskor::BAM {
namespace {

using ::testing::ThrowsMessage;

// Sets VK_BAMREADER_THREADS, which the reader once read, for one scope and restores the old state.
class ScopedThreadsVariable
{
public:
    explicit ScopedThreadsVariable(const std::optional<std::string>& value)
    {
        if (const char* old = std::getenv("VK_BAMREADER_THREADS")) old_ = old;
        if (value) {
            ::setenv("VK_BAMREADER_THREADS", value->c_str(), 1);
        } else {
            ::unsetenv("VK_BAMREADER_THREADS");
        }
    }
    ~ScopedThreadsVariable()
    {
        if (old_) {
            ::setenv("VK_BAMREADER_THREADS", old_->c_str(), 1);
        } else {
            ::unsetenv("VK_BAMREADER_THREADS");
        }
    }

private:
    std::optional<std::string> old_;
};

class BamReaderTest : public test::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        for (int i = 0; i < 3; ++i) lines_.push_back(test::SubreadLine(100 + i, 50 + i, i));
        test::WriteBam(Path("in.bam"), test::TestHeaderText(), lines_);
    }

    static std::vector<std::string> Names(BamReader& reader)
    {
        std::vector<std::string> names;
        for (const BamRecord& record : reader) names.push_back(record.Raw().Name());
        return names;
    }

    std::vector<std::string> lines_;
    const std::vector<std::string> names_{"movie1/100/0_50", "movie1/101/0_51", "movie1/102/0_52"};
};

TEST_F(BamReaderTest, YieldsRecordsInFileOrderSharingTheReaderHeader)
{
    BamReader reader{Path("in.bam")};
    BamHeader shared = reader.Header();
    shared.AddComment("seen by every record");
    std::vector<std::string> names;
    for (const BamRecord& record : reader) {
        names.push_back(record.Raw().Name());
        EXPECT_EQ(record.HoleNumber(), 100 + static_cast<int>(names.size()) - 1);
        EXPECT_EQ(record.Raw().TagIndex().size(), 8U);
        EXPECT_THAT(record.Header().Comments(), ::testing::ElementsAre("seen by every record"));
    }
    EXPECT_EQ(names, names_);
}

// A reader of a file opened already shares its header instead of reading another copy of it, and
// still knows the file's references.
TEST_F(BamReaderTest, ReaderOfAnOpenedFileSharesItsHeader)
{
    const std::string mapped = "movie1/7/0_4\t0\tchr2\t3\t60\t4=\t*\t0\t0\tACGT\t*";
    test::WriteBam(Path("mapped.bam"),
                   test::TestHeaderText("@SQ\tSN:chr1\tLN:100\n@SQ\tSN:chr2\tLN:50\n@CO\tone\n@CO\ttwo\n"),
                   {lines_[0], mapped, lines_[1]});
    const BamFile file{Path("mapped.bam")};
    BamReader reader{file};
    EXPECT_TRUE(reader.Header().CommentList().SharesTextWith(file.Header().CommentList()));
    EXPECT_THAT(reader.Header().Comments(), ::testing::ElementsAre("one", "two"));
    EXPECT_EQ(Names(reader), (std::vector<std::string>{names_[0], "movie1/7/0_4", names_[1]}));
}

// The owner gives the thread count; the environment is not read, so no setting of it, valid or
// not, reaches the reader.
TEST_F(BamReaderTest, ThreadsAreWhatTheOwnerGivesWhateverTheEnvironmentHolds)
{
    for (const std::optional<std::string>& variable :
         {std::optional<std::string>{}, std::optional<std::string>{"abc"}}) {
        ScopedThreadsVariable scoped{variable};
        for (const int count : {-1, 0, 1, 4}) {
            BamReader reader{Path("in.bam"), ReaderThreads{count}};
            EXPECT_EQ(Names(reader), names_) << count;
        }
        BamReader reader{Path("in.bam")};
        EXPECT_EQ(Names(reader), names_);
    }
}

// A pool whose own memory runs out before it asks for a thread is told as memory that ran out,
// never as a thread the system refused: htslib's pool allocates its table of threads first. Under
// a limit that its table does not fit, in a child, where the limit stays.
TEST_F(BamReaderTest, APoolThatCannotGetItsMemoryIsToldAsMemory)
{
#if defined(TARNO_ADDRESS_SANITIZER) || defined(TARNO_THREAD_SANITIZER)
    GTEST_SKIP() << "the sanitizers' builds neither run under an address-space limit nor see thread creations";
#else
    const std::string input = Path("in.bam");
    const int status = TestSupport::RunInChild([&input] {
        const rlimit limit{(Utility::MappedKiB().value() + (std::uint64_t{256} << 10)) * 1024, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return 10;
        try {
            // A table of 16 million threads takes more than a GiB.
            BamReader reader{input, ReaderThreads{1 << 24}};
        } catch (const Utility::AddressSpaceExhausted& e) {
            return std::string{e.what()}.find("thread") == std::string::npos ? 0 : 11;
        } catch (...) {
            return 12;
        }
        return 13;
    });
    EXPECT_EQ(status, 0) << "10: no limit set, 11: told as a thread, 12: another error, 13: no error";
#endif
}

TEST_F(BamReaderTest, InputsWithoutBamContentFailAtOpening)
{
    // Each named as what it is: "empty" only for a file without a byte.
    TestSupport::WriteFile(Path("empty.bam"), "");
    TestSupport::WriteFile(Path("sam.bam"), "@HD\tVN:1.6\nr\t4\t*\t0\t255\t*\t*\t0\t0\tACGT\t*\n");
    TestSupport::WriteFile(Path("text.bam"), "not a BAM file\n");
    const std::pair<const char*, std::string> cases[] = {
        {"empty.bam", "could not read from empty input"},
        {"sam.bam", "expected BAM, encountered SAM version 1.6 sequence text"},
        {"text.bam", "expected BAM, encountered unknown text"},
    };
    for (const auto& [name, what] : cases) {
        EXPECT_THAT(([this, &name = name] { BamReader reader{Path(name)}; }),
                    ThrowsMessage<std::runtime_error>("[vkbam] BAM reader ERROR: " + what + ":\n  file: " + Path(name)))
            << name;
    }
    // Compressed SAM text is BGZF too, but its records must not be decoded as BAM.
    test::WriteBam(Path("text.sam.gz"), test::TestHeaderText(), lines_, "wz");
    EXPECT_THAT([&] { BamReader reader{Path("text.sam.gz")}; },
                ThrowsMessage<std::runtime_error>("[vkbam] BAM reader ERROR: expected BAM, encountered SAM version 1.6 "
                                                  "BGZF-compressed sequence data:\n  file: " +
                                                  Path("text.sam.gz")));
}

TEST_F(BamReaderTest, HeaderOnlyFileYieldsNothing)
{
    test::WriteBam(Path("header.bam"), test::TestHeaderText(), {});
    BamReader reader{Path("header.bam")};
    EXPECT_TRUE(Names(reader).empty());
    BamRecord record;
    EXPECT_FALSE(reader.GetNext(record));
}

// The stream cut inside the second record's length field, fixed fields and variable data.
TEST_F(BamReaderTest, CutRecordFailsWithTheReasonOfWhereItWasCut)
{
    const std::string stream = test::Decompress(Path("in.bam"));
    const std::string headerText = test::TestHeaderText();
    const std::size_t firstRecord = 12 + headerText.size();
    std::uint32_t firstLength = 0;
    std::memcpy(&firstLength, stream.data() + firstRecord, 4);
    const std::size_t second = firstRecord + 4 + firstLength;
    const std::vector<std::pair<std::size_t, std::string>> cases{
        {second + 2, "probably truncated"},
        {second + 4 + 10, "could not read BAM record's' core data"},
        {second + 4 + 32 + 5, "could not read BAM record's' variable-length data"}};
    for (const auto& [cut, reason] : cases) {
        test::WriteBgzfBytes(Path("cut.bam"), stream.substr(0, cut));
        BamReader reader{Path("cut.bam")};
        BamRecord record;
        ASSERT_TRUE(reader.GetNext(record));
        EXPECT_THAT(
            [&] { reader.GetNext(record); },
            ThrowsMessage<std::runtime_error>("[vkbam] BAM reader ERROR: cannot read from corrupted file:\n  file: " +
                                              Path("cut.bam") + "\n  reason: " + reason));
    }
}

// The BGZF end-of-file block.
const std::string kEofBlock{
    "\x1f\x8b\x08\x04\x00\x00\x00\x00\x00\xff\x06\x00\x42\x43\x02\x00"
    "\x1b\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00",
    28};

// Start of every BGZF block of a file's bytes.
std::vector<std::size_t> BlockStarts(const std::string& bytes)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at + 18 <= bytes.size();) {
        starts.push_back(at);
        at += static_cast<unsigned char>(bytes[at + 16]) + (static_cast<unsigned char>(bytes[at + 17]) << 8) + 1;
    }
    return starts;
}

// Cut compressed bytes that still end in an end-of-file block, with and without reader
// threads: htslib's threaded reader would report the cut block as a normal end and wait
// forever when the first block is cut.
TEST_F(BamReaderTest, CompressedFileCutShortIsAnErrorWithOrWithoutThreads)
{
    // The threaded reader's cut block may cost htslib's own 32 bytes; the reader drops nothing.
    Veskor::TestSupport::AllowHtslibLeaksInThisProcess();
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) lines.push_back(test::SubreadLine(i, 5000, i));
    test::WriteBam(Path("long.bam"), test::TestHeaderText(), lines);
    const std::string bytes = TestSupport::ReadFile(Path("long.bam"));
    TestSupport::WriteFile(Path("cut-records.bam"), bytes.substr(0, bytes.size() / 2) + kEofBlock);
    TestSupport::WriteFile(Path("cut-header.bam"), bytes.substr(0, 100) + kEofBlock);

    for (const int threads : {0, 4}) {
        const std::string label = threads == 0 ? "no pool" : std::to_string(threads);
        EXPECT_THAT(([&] {
                        BamReader reader{Path("cut-records.bam"), ReaderThreads{threads}};
                        BamRecord record;
                        while (reader.GetNext(record)) {
                        }
                    }),
                    ThrowsMessage<std::runtime_error>(
                        ::testing::StartsWith("[vkbam] BAM reader ERROR: cannot read from corrupted file:\n  file: " +
                                              Path("cut-records.bam") + "\n  reason: ")))
            << label;
        EXPECT_THAT(([&] {
                        BamReader reader{Path("cut-header.bam"), ReaderThreads{threads}};
                    }),
                    ThrowsMessage<std::runtime_error>(
                        "[vkbam] BAM reader ERROR: could not read header from:\n  file: " + Path("cut-header.bam")))
            << label;
    }
}

// Cut exactly at a block boundary, the file reads like a complete one up to the cut: only the
// missing end-of-file block tells, and the reader reports the end of the data as an error.
TEST_F(BamReaderTest, FileWithoutEndOfFileBlockIsAnErrorAtTheEndOfItsData)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) lines.push_back(test::SubreadLine(i, 5000, i));
    test::WriteBam(Path("long.bam"), test::TestHeaderText(), lines);
    const std::string bytes = TestSupport::ReadFile(Path("long.bam"));
    const std::vector<std::size_t> starts = BlockStarts(bytes);
    ASSERT_GT(starts.size(), 4U);
    ASSERT_EQ(bytes.substr(starts.back()), kEofBlock);
    TestSupport::WriteFile(Path("no-eof.bam"), bytes.substr(0, starts.back()));
    TestSupport::WriteFile(Path("cut-at-block.bam"), bytes.substr(0, starts[starts.size() / 2]));

    for (const int threads : {0, 4}) {
        for (const char* name : {"no-eof.bam", "cut-at-block.bam"}) {
            BamReader reader{Path(name), ReaderThreads{threads}};
            BamRecord record;
            std::size_t read = 0;
            EXPECT_THAT(
                [&] {
                    while (reader.GetNext(record)) ++read;
                },
                ThrowsMessage<std::runtime_error>(
                    "[vkbam] BAM reader ERROR: cannot read from corrupted file:\n  file: " + Path(name) +
                    "\n  reason: missing end-of-file block, file is probably truncated"))
                << name;
            // Every whole record before the cut was read.
            if (std::string{name} == "no-eof.bam") {
                EXPECT_EQ(read, lines.size());
            }
            EXPECT_GT(read, 0U);
        }
    }
}

TEST_F(BamReaderTest, OtherFormatsAreNamed)
{
    test::WriteBam(Path("reads.cram"), test::TestHeaderText(), lines_, "wc");
    EXPECT_THAT(
        [&] { BamReader reader{Path("reads.cram")}; },
        ThrowsMessage<std::runtime_error>("[vkbam] BAM reader ERROR: expected BAM, encountered CRAM version 3.0 "
                                          "compressed sequence data:\n  file: " +
                                          Path("reads.cram")));
    // BamFile, which split opens its input through, names it too.
    EXPECT_THAT([&] { BamFile file{Path("reads.cram")}; },
                ThrowsMessage<std::runtime_error>(
                    "[vkbam] BAM file ERROR: expected BAM, encountered CRAM version 3.0 compressed "
                    "sequence data:\n  file: " +
                    Path("reads.cram")));
}

// A header that declares more than its file could hold is refused before htslib allocates for
// it, by the reader and by BamFile alike.
TEST_F(BamReaderTest, ImplausibleHeaderCountsAreRefusedBeforeAllocation)
{
    const auto header = [](std::int32_t textLength, std::int32_t references) {
        std::string bytes{"BAM\1"};
        for (const std::int32_t value : {textLength, references}) {
            for (int shift = 0; shift < 32; shift += 8) {
                bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(value) >> shift) & 0xff));
            }
        }
        return bytes;
    };
    // The reference count follows the text, here of length zero.
    test::WriteBgzfBytes(Path("refs.bam"), header(0, 0x7fffffff) + std::string(1300, '\0'));
    test::WriteBgzfBytes(Path("text.bam"), header(0x7fffffff, 0) + std::string(1300, 'x'));
    const std::vector<std::pair<std::string, std::string>> cases{{"refs.bam", "more reference sequences (2147483647)"},
                                                                 {"text.bam", "a longer text (2147483647)"}};
    for (const auto& [name, what] : cases) {
        const std::string message =
            "[vkbam] BAM header ERROR: header declares " + what + " than the file can hold:\n  file: " + Path(name);
        EXPECT_THAT(([&, &name = name] { BamReader reader{Path(name)}; }), ThrowsMessage<std::runtime_error>(message));
        EXPECT_THAT(([&, &name = name] { BamFile file{Path(name)}; }), ThrowsMessage<std::runtime_error>(message));
    }
    // Many real references pass.
    std::string sequences;
    for (int i = 0; i < 2000; ++i) sequences += "@SQ\tSN:c" + std::to_string(i) + "\tLN:9\n";
    test::WriteBam(Path("many.bam"), test::TestHeaderText(sequences), lines_);
    BamReader reader{Path("many.bam")};
    EXPECT_EQ(Names(reader), names_);
}

// Records whose reference or mate reference lies outside the header's references.
TEST_F(BamReaderTest, RecordsWithUnknownReferencesAreRefused)
{
    const std::string wide = test::TestHeaderText("@SQ\tSN:c0\tLN:900\n@SQ\tSN:c1\tLN:900\n");
    const std::string narrow = test::TestHeaderText("@SQ\tSN:c0\tLN:900\n");
    const std::vector<std::pair<std::string, std::string>> cases{{"mapped\t0\tc1\t5\t60\t4M\t*\t0\t0\tACGT\t*", "1"},
                                                                 {"mate\t1\tc0\t5\t60\t4M\tc1\t7\t0\tACGT\t*", "1"}};
    for (const auto& [line, reference] : cases) {
        samFile* out = sam_open(Path("refs.bam").c_str(), "wb");
        sam_hdr_t* parseHeader = sam_hdr_parse(wide.size(), wide.c_str());
        sam_hdr_t* writeHeader = sam_hdr_parse(narrow.size(), narrow.c_str());
        bam1_t* record = bam_init1();
        std::string text = line;
        kstring_t ks{text.size(), text.size() + 1, text.data()};
        ASSERT_GE(sam_parse1(&ks, parseHeader, record), 0);
        ASSERT_EQ(sam_hdr_write(out, writeHeader), 0);
        ASSERT_GE(sam_write1(out, writeHeader, record), 0);
        bam_destroy1(record);
        sam_hdr_destroy(parseHeader);
        sam_hdr_destroy(writeHeader);
        ASSERT_EQ(sam_close(out), 0);

        // Also by a reader of an opened file, which reads past the header without keeping it.
        const BamFile file{Path("refs.bam")};
        BamReader byName{Path("refs.bam")};
        BamReader ofFile{file};
        for (BamReader* reader : {&byName, &ofFile}) {
            BamRecord read;
            const std::string name = line.substr(0, line.find('\t'));
            EXPECT_THAT([&] { reader->GetNext(read); },
                        ThrowsMessage<std::runtime_error>(
                            "[vkbam] BAM reader ERROR: record refers to reference " + reference +
                            ", but the header has 1 references:\n  read: " + name + "\n  file: " + Path("refs.bam")));
        }
    }
}

// Records read from the wrong place of a damaged file most often fail on their tags: the error
// names the file, and a type byte that is no letter by its code.
TEST_F(BamReaderTest, RecordsWhoseTagsCannotBeReadNameTheFile)
{
    std::string bytes = test::Decompress(Path("in.bam"));
    const std::size_t zm = bytes.find(std::string{"zm"});
    ASSERT_NE(zm, std::string::npos);
    bytes[zm + 2] = '\x07';
    test::WriteBgzfBytes(Path("in.bam"), bytes);
    BamReader reader{Path("in.bam")};
    BamRecord record;
    EXPECT_THAT([&] { reader.GetNext(record); },
                ThrowsMessage<std::runtime_error>("[vkbam] BAM record ERROR: unsupported tag-type encountered: 0x07\n"
                                                  "  file: " +
                                                  Path("in.bam")));
}

TEST_F(BamReaderTest, DashReadsStandardInput)
{
    EXPECT_EQ(OpenErrorText("could not open for reading:", "-"),
              "[vkbam] BAM reader ERROR: could not open for reading: stdin");
    EXPECT_EQ(OpenErrorText("could not open for reading:", "a.bam"),
              "[vkbam] BAM reader ERROR: could not open for reading:\n  file: a.bam");
    const int savedStdin = ::dup(0);
    const int file = ::open(Path("in.bam").c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    ::dup2(file, 0);
    ::close(file);
    std::vector<std::string> names;
    {
        BamReader reader{"-"};
        names = Names(reader);
    }
    ::dup2(savedStdin, 0);
    ::close(savedStdin);
    EXPECT_EQ(names, names_);
}

}  // namespace
}  // namespace Veskor::BAM
