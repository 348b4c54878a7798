/*
 * Tests opening BAM files through BamFile. Each test gets a 50-record BAM written with htslib into
 * a temporary folder, and broken inputs are derived from its bytes, such as a cut end-of-file
 * block or a truncated block. Other inputs are written directly: SAM text, plain text, an empty
 * file, a folder and a named pipe. OpenLogged installs a logger that writes to a string, so tests
 * can assert what opening logged. Errors are compared as exact text, so any change to BamFile's
 * messages must be mirrored here.
 */
#include "bam/header/BamFile.h"

#include <htslib/sam.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/logging/Logger.h"
#include "tests/support/Htslib.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace Veskor::BAM {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Shared by every generated BAM and by the SAM input; the read group ID here must match the RG tag
// written on each record.
const std::string HeaderText =
    "@HD\tVN:1.6\tSO:unknown\tvk:5.0.0\n"
    "@RG\tID:74a79dfd\tPL:VESKOR\tDS:READTYPE=CCS\tPU:movie1\tPM:VANTAGE\n";

// Writes a small BAM file with htslib.
void WriteBam(const std::string& fileName, int records, const std::string& extraHeader = "")
{
    // The extra lines go after the read group line, so callers can add comments without touching
    // the fixed lines.
    const std::string headerText = HeaderText + extraHeader;
    TestSupport::HtsFilePtr out{sam_open(fileName.c_str(), "wb")};
    ASSERT_NE(out, nullptr);
    const TestSupport::SamHeaderPtr header{sam_hdr_parse(headerText.size(), headerText.c_str())};
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(sam_hdr_write(out.get(), header.get()), 0);
    const auto record = TestSupport::MakeBamRecord();
    for (int i = 0; i < records; ++i) {
        // Each record is unmapped (flag 4) with no reference, named from movie, index and ccs, and
        // tagged with the header's read group.
        std::string line = "movie1/" + std::to_string(i) + "/ccs\t4\t*\t0\t255\t*\t*\t0\t0\tACGTACGT\t*\tRG:Z:74a79dfd";
        // Wraps the line without copying: length is the text size and capacity one more. The line
        // must outlive the sam_parse1 call that reads it.
        kstring_t text{line.size(), line.size() + 1, line.data()};
        ASSERT_GE(sam_parse1(&text, header.get(), record.get()), 0);
        ASSERT_GE(sam_write1(out.get(), header.get(), record.get()), 0);
    }
    // Released before sam_close so the smart pointer does not close the handle again; the result
    // check catches a failed final flush.
    ASSERT_EQ(sam_close(out.release()), 0);
}

std::string ReadBytes(const std::string& fileName)
{
    std::ifstream in{fileName, std::ios::binary};
    return {std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

void WriteBytes(const std::string& fileName, const std::string& bytes)
{
    // The temporary stream is flushed and closed when this statement ends.
    std::ofstream{fileName, std::ios::binary} << bytes;
}

class BamFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test starts from a fresh valid file in its own temporary folder.
        valid_ = Path("valid.bam");
        WriteBam(valid_, 50);
    }
    std::string Path(const std::string& name) const { return dir_.File(name); }

    // Opens the file with a logger installed and returns what it logged.
    std::string OpenLogged(const std::string& fileName, BamHeader& header)
    {
        std::ostringstream log;
        {
            // The logger lives only in this block, so it is gone before the log text is read; INFO
            // level lets warnings through.
            Logging::Logger logger{log, Logging::LoggerConfig{Logging::LogLevel::INFO, "| ", " | ", 3}};
            Logging::Logger::SetCurrentInstance(&logger);
            // The BamFile is a temporary: only its header outlives the statement.
            header = BamFile{fileName}.Header();
        }
        return log.str();
    }

    TestSupport::TempDir dir_;
    std::string valid_;
};

TEST_F(BamFileTest, ValidFileOpensSilentlyWithItsHeader)
{
    BamHeader header;
    // An empty log shows a well-formed file is opened without any message at INFO level or above.
    EXPECT_EQ(OpenLogged(valid_, header), "");
    EXPECT_EQ(header.ReadGroup("74a79dfd").MovieName(), "movie1");
    EXPECT_EQ(header.VkVersion(), "5.0.0");

    const BamFile file{valid_};
    EXPECT_EQ(file.Filename(), valid_);
    const BamFile copy{file};
    EXPECT_EQ(copy.Filename(), valid_);
    EXPECT_EQ(copy.Header().ToSam(), file.Header().ToSam());
}

TEST_F(BamFileTest, CopyingOpensTheFileAgain)
{
    const BamFile file{valid_};
    // With the file gone, the copy fails to open while the original still has its header, so
    // copying reopens the file rather than sharing the open one.
    fs::remove(valid_);
    EXPECT_THAT([&] { BamFile copy{file}; }, ThrowsMessage<std::runtime_error>(HasSubstr("could not open")));
    EXPECT_EQ(file.Header().ReadGroups().size(), 1u);
}

TEST_F(BamFileTest, MissingEofBlockIsAcceptedWithOneWarning)
{
    const auto bytes = ReadBytes(valid_);
    const auto cut = Path("no-eof.bam");
    // A BGZF file ends with a 28-byte empty block, so dropping the last 28 bytes removes only that
    // marker and leaves every data block whole.
    WriteBytes(cut, bytes.substr(0, bytes.size() - 28));

    BamHeader header;
    const auto log = OpenLogged(cut, header);
    EXPECT_EQ(header.ReadGroups().size(), 1u);
    EXPECT_THAT(log, AllOf(HasSubstr("WARN"), HasSubstr("missing EOF block"), HasSubstr(cut)));
    // Exactly one line is logged, so the warning is not repeated.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

TEST_F(BamFileTest, UnopenableFilesFailWithReason)
{
    struct Case
    {
        std::string fileName;
        std::string reason;
    };
    // The expected message ends with the system's reason for the failed open.
    const Case cases[] = {
        {Path("missing.bam"), "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_THAT([&] { BamFile{c.fileName}; },
                    ThrowsMessage<std::runtime_error>(StrEq(
                        "[vkbam] BAM file ERROR: could not open:\n  file: " + c.fileName + "\n  reason: " + c.reason)));
    }
    // What is not a regular file is named as what it is, not by the reason its reads would fail.
    EXPECT_THAT(
        [&] { BamFile{dir_.Path().string()}; },
        ThrowsMessage<std::runtime_error>(StrEq(
            "[vkcore] input file ERROR: input is not a regular file but a folder:\n  file: " + dir_.Path().string())));
}

// The message says what the file is, so a user given a text or SAM file sees why it is refused.
TEST_F(BamFileTest, OtherFormatsAreNamedWithoutReason)
{
    const auto sam = Path("reads.sam");
    WriteBytes(sam, HeaderText + "movie1/0/ccs\t4\t*\t0\t255\t*\t*\t0\t0\tACGT\t*\n");
    const auto text = Path("notes.txt");
    WriteBytes(text, "just some text\n");
    const auto empty = Path("empty.bam");
    WriteBytes(empty, "");
    // Each input is named by its content: SAM text with its version, other text as unknown, and an
    // empty file with its own message.
    const std::pair<std::string, std::string> cases[] = {
        {sam, "expected BAM, encountered SAM version 1.6 sequence text"},
        {text, "expected BAM, encountered unknown text"},
        {empty, "could not read from empty input"},
    };
    for (const auto& [fileName, what] : cases) {
        SCOPED_TRACE(fileName);
        EXPECT_THAT(
            [&fileName = fileName] { BamFile{fileName}; },
            ThrowsMessage<std::runtime_error>(StrEq("[vkbam] BAM file ERROR: " + what + ":\n  file: " + fileName)));
    }
}

TEST_F(BamFileTest, TruncatedFilesFail)
{
    // Cut inside the first compressed block: nothing can be recognised.
    const auto stub = Path("stub.bam");
    WriteBytes(stub, ReadBytes(valid_).substr(0, 40));
    EXPECT_THAT([&] { BamFile{stub}; },
                ThrowsMessage<std::runtime_error>(
                    StrEq("[vkbam] BAM file ERROR: expected BAM, encountered empty BGZF-compressed data (missing "
                          "end-of-file block, file is probably truncated):\n  file: " +
                          stub)));

    // Cut after the first block of a header that spans several: the header cannot be read.
    std::string comments;
    // 20000 comment lines make the header text far larger than one BGZF block, which holds at most
    // 64 KiB, so it spans several blocks.
    for (int i = 0; i < 20000; ++i) comments += "@CO\tcomment " + std::to_string(i * 7919) + "\n";
    const auto large = Path("large-header.bam");
    WriteBam(large, 1, comments);
    const auto bytes = ReadBytes(large);
    // Bytes 16 and 17 hold the first block's total size minus one, little-endian, so adding one
    // gives the offset of the second block. For example, bytes 0x3f and 0x9c give 0x9c3f + 1 =
    // 40000.
    const size_t firstBlock = (static_cast<uint8_t>(bytes[16]) | static_cast<uint8_t>(bytes[17]) << 8) + 1;
    // Ensures the cut falls well before the end, so the truncated file really lacks most of the
    // header.
    ASSERT_LT(firstBlock + 10, bytes.size() / 2);
    const auto cut = Path("truncated.bam");
    // Keeps the whole first block plus 10 bytes of the second, so only part of the header text can
    // be decompressed.
    WriteBytes(cut, bytes.substr(0, firstBlock + 10));
    EXPECT_THAT([&] { BamFile{cut}; },
                ThrowsMessage<std::runtime_error>(StrEq("[vkbam] BAM header ERROR: null BAM header\n  file: " + cut)));
}

// A named pipe is refused as what it is, never waited on: nobody writes to this one, and an open
// that waited for a writer would never return (the child is then killed at the deadline).
TEST_F(BamFileTest, ANamedPipeIsRefusedNotWaitedOn)
{
    const auto fifo = Path("stream.bam");
    // Owner read and write only; no process ever opens the write end.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The child's return value becomes its exit status: 0 for the expected message, 2 for another
    // message, 3 if the open succeeded.
    const int status = TestSupport::RunInChild([&] {
        try {
            BamFile file{fifo};
        } catch (const std::runtime_error& e) {
            return std::string{e.what()} ==
                           "[vkcore] input file ERROR: input is not a regular file but a named pipe (FIFO):\n  file: " +
                               fifo
                       ? 0
                       : 2;
        }
        return 3;
    });
    // A signal means the child was killed, as happens at the deadline when the open blocks.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "2: another message, 3: opened";
}

}  // namespace
}  // namespace Veskor::BAM
