#include "bam/io/VkiRawData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "bam/header/BamErrors.h"
#include "bam/header/HtslibHandles.h"
#include "bam/header/HtslibOpen.h"
#include "bam/io/BgzfBlockCompressor.h"
#include "bam/io/BgzfBlockHeader.h"
#include "bam/io/VkiColumns.h"
#include "core/utility/ErrorText.h"
#include "core/utility/ResourceLimits.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM {
namespace {

Utility::ErrorText VkiError(std::string_view what) { return Utility::ErrorText{BamErrors::VkiIndexIo, what}; }

[[noreturn]] void ThrowCorrupt(const std::string& fileName, const std::string& reason)
{
    throw std::runtime_error{VkiError("truncated or corrupt file:").File(fileName).Reason(reason)};
}

// The error of an index cut short, worded as the BAM reader words a BAM file cut short.
[[noreturn]] void ThrowCut(const std::string& fileName, const std::string& where)
{
    ThrowCorrupt(fileName, where + ", file is probably truncated");
}

// Whether `bytes`, the whole of a file too short for a BGZF block header, begin one: a BGZF file
// cut inside the header of its first block.
bool BeginsBgzfHeader(const std::string& bytes)
{
    static constexpr std::string_view kFixed{"\x1f\x8b\x08\x04", 4};
    return !bytes.empty() && bytes.size() < internal::kBgzfHeaderBytes &&
           std::string_view{bytes}.substr(0, kFixed.size()) == kFixed.substr(0, std::min(bytes.size(), kFixed.size()));
}

// The file opened anew; a failure is the system's (such as a limit on open files), not the file's.
int OpenAgain(const std::string& fileName, const Utility::PinnedInput* pin)
{
    errno = 0;
    const int fd = Utility::OpenInput(fileName, pin);
    if (fd < 0) throw std::runtime_error{VkiError("could not open file for reading:").File(fileName).ErrnoReason()};
    return fd;
}

// The size of the file open on `fd`; closes it when that cannot be told.
std::uint64_t SizeOf(int fd, const std::string& fileName)
{
    struct stat info
    {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::runtime_error{VkiError("could not determine the file size:").File(fileName).Reason(error)};
    }
    return static_cast<std::uint64_t>(info.st_size);
}

bool HasVkiExtension(const std::string& name)
{
    static constexpr std::string_view kExtension = ".VKI";
    if (name.size() < kExtension.size()) return false;
    return std::equal(kExtension.rbegin(), kExtension.rend(), name.rbegin(), [](char expected, char found) {
        return expected == std::toupper(static_cast<unsigned char>(found));
    });
}

// Whether the file open on `fd`, of `size` bytes, ends in the BGZF end-of-file block.
bool EndsInEndOfFileBlock(int fd, std::uint64_t size)
{
    if (size < kBgzfEndOfFile.size()) return false;
    char tail[kBgzfEndOfFile.size()];
    return ::pread(fd, tail, sizeof(tail), static_cast<off_t>(size - sizeof(tail))) ==
               static_cast<ssize_t>(sizeof(tail)) &&
           std::string_view{tail, sizeof(tail)} == kBgzfEndOfFile;
}

// Bytes of a BGZF block around its deflate data (header and footer), the most it uncompresses
// to, and the largest expansion of deflate data.
constexpr std::uint64_t kBgzfBlockOverhead = internal::kBgzfHeaderBytes + internal::kBgzfFooterBytes;
constexpr std::uint64_t kBgzfMaxBlockBytes = 65536;
constexpr std::uint64_t kDeflateMaxRatio = 1032;

// A BGZF file's blocks as their headers and footers tell, read before anything is decompressed.
struct BgzfLayout
{
    std::uint64_t uncompressed = 0;  // the sum of the blocks' uncompressed sizes
    std::string cut;                 // where the file is cut short; empty when it is not
    std::string corrupt;             // what else is wrong; empty when nothing is
    bool firstBlockCut = false;
};

// Walks the blocks of a BGZF file by their headers and footers alone, so that the file's size can
// be checked before anything is decompressed, and a file cut short told from a damaged one.
BgzfLayout ReadBgzfLayout(const std::string& fileName, const Utility::PinnedInput* pin)
{
    const int fd = OpenAgain(fileName, pin);
    const std::uint64_t fileSize = SizeOf(fd, fileName);
    BgzfLayout layout;
    std::uint64_t wholeBlocks = 0;
    for (std::uint64_t offset = 0; offset < fileSize;) {
        std::uint8_t header[internal::kBgzfHeaderBytes];
        std::uint8_t footer[4];
        if (fileSize - offset < sizeof(header)) {
            layout.cut = "incomplete BGZF block header at offset " + std::to_string(offset);
            break;
        }
        if (::pread(fd, header, sizeof(header), static_cast<off_t>(offset)) != sizeof(header)) {
            layout.corrupt = "could not read the BGZF block header at offset " + std::to_string(offset);
            break;
        }
        const std::uint64_t blockSize = internal::BgzfBlockSize(header);
        if (blockSize < sizeof(header) + sizeof(footer)) {
            layout.corrupt = "no BGZF block at offset " + std::to_string(offset);
            break;
        }
        if (blockSize > fileSize - offset) {
            layout.cut = "incomplete BGZF block at offset " + std::to_string(offset);
            break;
        }
        if (::pread(fd, footer, sizeof(footer), static_cast<off_t>(offset + blockSize - 4)) != 4) {
            layout.corrupt = "could not read the BGZF block at offset " + std::to_string(offset);
            break;
        }
        // A block holds at most 64 KiB, and deflate expands a byte at most 1032-fold: a larger
        // claim is corrupt, and believing it would size the columns for rows the file lacks.
        const std::uint64_t claimed = internal::ReadLittleEndian(footer, 4);
        const std::uint64_t deflated = blockSize >= kBgzfBlockOverhead ? blockSize - kBgzfBlockOverhead : 0;
        if (claimed > kBgzfMaxBlockBytes || claimed > deflated * kDeflateMaxRatio) {
            layout.corrupt = "BGZF block at offset " + std::to_string(offset) + " claims " + std::to_string(claimed) +
                             " uncompressed bytes, more than it can hold";
            break;
        }
        layout.uncompressed += claimed;
        ++wholeBlocks;
        offset += blockSize;
    }
    if (layout.cut.empty() && layout.corrupt.empty() && !EndsInEndOfFileBlock(fd, fileSize)) {
        layout.cut = "missing end-of-file block";
    }
    layout.firstBlockCut = !layout.cut.empty() && wholeBlocks == 0;
    ::close(fd);
    return layout;
}

// The first bytes a BGZF file cut inside its first block holds, as far as its deflate data
// inflates: too few to tell anything when the cut falls early.
std::string StartOfCutFirstBlock(const std::string& fileName, const Utility::PinnedInput* pin, std::size_t bytes)
{
    const int fd = OpenAgain(fileName, pin);
    std::vector<std::uint8_t> block(kBgzfMaxBlockBytes + kBgzfBlockOverhead);
    const ssize_t got = ::pread(fd, block.data(), block.size(), 0);
    ::close(fd);
    if (got <= static_cast<ssize_t>(internal::kBgzfHeaderBytes)) return {};
    std::string start(bytes, '\0');
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) return {};
    stream.next_in = block.data() + internal::kBgzfHeaderBytes;
    stream.avail_in = static_cast<uInt>(got - static_cast<ssize_t>(internal::kBgzfHeaderBytes));
    stream.next_out = reinterpret_cast<Bytef*>(start.data());
    stream.avail_out = static_cast<uInt>(start.size());
    inflate(&stream, Z_SYNC_FLUSH);
    start.resize(stream.total_out);
    inflateEnd(&stream);
    return start;
}

std::uint64_t PlainFileSize(const std::string& fileName, const Utility::PinnedInput* pin)
{
    const int fd = OpenAgain(fileName, pin);
    const std::uint64_t size = SizeOf(fd, fileName);
    ::close(fd);
    return size;
}

// The index stream, with the number of uncompressed bytes it still holds.
class VkiInput
{
public:
    VkiInput(BGZF* file, std::string fileName) : file_{file}, fileName_{std::move(fileName)} {}

    void SetRemaining(std::uint64_t bytes) { remaining_ = bytes; }

    // Fails unless the stream still holds `bytes`; called before sizing columns.
    void Require(std::uint64_t bytes, const std::string& what) const
    {
        if (bytes > remaining_) {
            ThrowCorrupt(fileName_, what + " need " + Utility::Counted(bytes, "byte") + ", the file holds " +
                                        std::to_string(remaining_));
        }
    }

    void Read(void* destination, std::uint64_t bytes)
    {
        if (bytes == 0) return;
        errno = 0;
        if (bgzf_read(file_.get(), destination, bytes) != static_cast<ssize_t>(bytes)) {
            Utility::ThrowIfMemoryExhausted(errno);
            ThrowCorrupt(fileName_, "could not read " + Utility::Counted(bytes, "byte"));
        }
        remaining_ -= std::min(remaining_, bytes);
    }

    template <typename T>
    void LoadColumn(std::vector<T>& column, std::uint32_t count)
    {
        column.resize(count);
        Read(column.data(), std::uint64_t{count} * sizeof(T));
    }

    // Reads a column of `count` values past, keeping nothing.
    template <typename T>
    void SkipColumn(std::uint32_t count)
    {
        ReadInPieces(std::uint64_t{count} * sizeof(T), [](const std::uint8_t*, std::uint64_t, std::uint64_t) {});
    }

    // Reads a column of `count` values, keeping the values of `rows` (ascending, each below
    // `count`) alone.
    template <typename T>
    void PickColumn(std::vector<T>& column, std::uint32_t count, std::span<const std::uint64_t> rows)
    {
        column.resize(rows.size());
        std::size_t next = 0;
        ReadInPieces(std::uint64_t{count} * sizeof(T),
                     [&](const std::uint8_t* bytes, std::uint64_t offset, std::uint64_t size) {
                         const std::uint64_t end = (offset + size) / sizeof(T);
                         for (; next < rows.size() && rows[next] < end; ++next) {
                             std::memcpy(&column[next], bytes + (rows[next] * sizeof(T) - offset), sizeof(T));
                         }
                     });
    }

    BGZF* Get() const { return file_.get(); }

private:
    // Reads `bytes` a piece at a time through one small buffer, handing each piece with its
    // offset to `take`; a piece holds whole values of any column type. Fails as Read does.
    template <typename Take>
    void ReadInPieces(std::uint64_t bytes, Take&& take)
    {
        constexpr std::uint64_t kPieceBytes = 1 << 16;
        piece_.resize(kPieceBytes);
        for (std::uint64_t offset = 0; offset < bytes;) {
            const std::uint64_t size = std::min(kPieceBytes, bytes - offset);
            errno = 0;
            if (bgzf_read(file_.get(), piece_.data(), size) != static_cast<ssize_t>(size)) {
                Utility::ThrowIfMemoryExhausted(errno);
                ThrowCorrupt(fileName_, "could not read " + Utility::Counted(bytes, "byte"));
            }
            take(piece_.data(), offset, size);
            offset += size;
        }
        remaining_ -= std::min(remaining_, bytes);
    }

    std::vector<std::uint8_t> piece_;
    internal::BgzfPtr file_;
    std::string fileName_;
    std::uint64_t remaining_ = 0;
};

}  // namespace

VkiRawData::VkiRawData(std::string vkiFileName, std::uint8_t basicColumns)
    : VkiRawData{std::move(vkiFileName), nullptr, basicColumns, nullptr}
{}

VkiRawData::VkiRawData(const Utility::PinnedInput& pin, std::uint8_t basicColumns)
    : VkiRawData{pin.FileName(), &pin, basicColumns, nullptr}
{}

VkiRawData::VkiRawData(std::string vkiFileName, const Utility::PinnedInput* pin, std::uint8_t basicColumns,
                       const std::span<const std::uint64_t>* rows)
    : fileName{std::move(vkiFileName)}
{
    Load(pin, basicColumns, rows);
}

BasicData VkiRawData::LoadRows(std::string vkiFileName, std::uint8_t basicColumns, std::span<const std::uint64_t> rows)
{
    return VkiRawData{std::move(vkiFileName), nullptr, basicColumns, &rows}.basicData;
}

void VkiRawData::Load(const Utility::PinnedInput* pin, std::uint8_t basicColumns,
                      const std::span<const std::uint64_t>* rows)
{
    if (!HasVkiExtension(fileName)) {
        throw std::runtime_error{VkiError("unsupported file extension:").File(fileName)};
    }
    errno = 0;
    BGZF* opened = internal::OpenBgzfFile(fileName, pin);
    if (opened == nullptr) {
        throw std::runtime_error{VkiError("could not open file for reading:").File(fileName).ErrnoReason()};
    }
    VkiInput input{opened, fileName};
    const bool compressed = input.Get()->is_compressed != 0;
    BgzfLayout layout;
    if (compressed) layout = ReadBgzfLayout(fileName, pin);

    // Another format keeps its own error, so the magic is looked at first: in the first block,
    // or as far as the first block inflates when the file is cut inside it.
    std::array<std::uint8_t, kVkiHeaderSize> headerBytes{};
    VkiHeader header;
    bool isVki = false;
    if (!layout.firstBlockCut) {
        errno = 0;
        const ssize_t got = bgzf_read(input.Get(), headerBytes.data(), 4);
        if (got < 0) Utility::ThrowIfMemoryExhausted(errno);
        isVki = got == 4 && DecodeVkiHeader(headerBytes, header);
    } else {
        const std::string start = StartOfCutFirstBlock(fileName, pin, kVkiMagic.size());
        isVki = std::equal(start.begin(), start.end(), kVkiMagic.begin());
    }
    if (!isVki && !compressed) {
        // Too short for htslib to see a BGZF block: a file cut inside its first block header.
        std::string bytes(internal::kBgzfHeaderBytes, '\0');
        const int fd = OpenAgain(fileName, pin);
        const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
        ::close(fd);
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        if (BeginsBgzfHeader(bytes)) ThrowCut(fileName, "incomplete BGZF block header at offset 0");
    }
    if (!isVki) throw std::runtime_error{VkiError("expected VKI file, found unknown format instead:").File(fileName)};
    if (!layout.cut.empty()) ThrowCut(fileName, layout.cut);
    if (!layout.corrupt.empty()) ThrowCorrupt(fileName, layout.corrupt);

    input.SetRemaining(kVkiHeaderSize - 4);
    input.Read(headerBytes.data() + 4, kVkiHeaderSize - 4);
    DecodeVkiHeader(headerBytes, header);
    version = header.version;
    sections = header.sections;
    numReads = header.numReads;
    mappedData.hasIndelOps = version >= kVkiVersion;
    if (numReads == 0) return;

    const std::uint64_t dataSize = compressed ? layout.uncompressed : PlainFileSize(fileName, pin);
    input.SetRemaining(dataSize - std::min<std::uint64_t>(dataSize, kVkiHeaderSize));

    const std::uint64_t n = numReads;
    const std::uint64_t mappedRowBytes = internal::VkiRowBytes(MAPPED, mappedData.hasIndelOps);
    const std::uint64_t barcodeBytes = (sections & BARCODE) ? n * internal::VkiRowBytes(BARCODE, true) : 0;
    const std::uint64_t declared = n * internal::VkiRowBytes(BASIC, true) +
                                   ((sections & MAPPED) ? n * mappedRowBytes : 0) + ((sections & REFERENCE) ? 4 : 0) +
                                   barcodeBytes;
    input.Require(declared, Utility::Counted(n, "record"));
    if (rows != nullptr) {
        for (std::size_t i = 0; i < rows->size(); ++i) {
            if ((*rows)[i] >= n || (i > 0 && (*rows)[i] <= (*rows)[i - 1])) {
                throw std::out_of_range{"VkiRawData: rows of " + Utility::EscapedText(fileName) +
                                        " not ascending within its " + Utility::Counted(n, "row")};
            }
        }
    }

    // The basic columns come first in the table, bit i of `basicColumns` for column i.
    const bool keepOtherSections = rows == nullptr && basicColumns == VKI_ALL_BASIC;
    const auto loadSection = [&](VkiSection section) {
        internal::ForEachVkiColumn([&]<typename Column>(Column, auto place) {
            if (Column::section != section) return;
            if (internal::kIsIndelColumn<Column> && !mappedData.hasIndelOps) return;
            using Value = typename Column::Type;
            const bool keep = section == BASIC ? ((basicColumns >> place()) & 1U) != 0 : keepOtherSections;
            if (!keep) {
                input.SkipColumn<Value>(numReads);
            } else if (rows != nullptr) {
                input.PickColumn(Column::Of(*this), numReads, *rows);
            } else {
                input.LoadColumn(Column::Of(*this), numReads);
            }
        });
    };
    loadSection(BASIC);
    if (sections & MAPPED) loadSection(MAPPED);

    if (sections & REFERENCE) {
        std::uint32_t count = 0;
        input.Read(&count, sizeof(count));
        input.Require(std::uint64_t{count} * kVkiReferenceEntryBytes + barcodeBytes,
                      Utility::Counted(count, "reference entry", "reference entries"));
        referenceData.resize(count);
        for (auto& entry : referenceData) {
            input.Read(&entry.tId, 4);
            input.Read(&entry.beginRow, 4);
            input.Read(&entry.endRow, 4);
        }
    }

    if (sections & BARCODE) loadSection(BARCODE);
}

}  // namespace Veskor::BAM
