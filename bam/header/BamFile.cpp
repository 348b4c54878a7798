/*
 * Opens a BAM input, confirms that htslib detected BAM with its BGZF stream still at the start,
 * checks for the end-of-file block, and reads the header into a BamHeader that takes over htslib's
 * header text. Before htslib reads the header, CheckDeclaredHeaderSizes reopens the file on a
 * separate descriptor and compares the declared text length and reference count with the most data
 * the file's size could decompress to, throwing when either is larger. SkipBamHeader walks the
 * same header layout without keeping anything, for a reader that reopens a file whose header
 * BamFile already read. Copying a BamFile reopens and rechecks the file.
 */
#include "bam/header/BamFile.h"

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/sam.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "bam/header/BamErrors.h"
#include "bam/header/HtslibHandles.h"
#include "bam/header/HtslibOpen.h"
#include "core/logging/Logger.h"
#include "core/utility/ErrorText.h"
#include "core/utility/ResourceLimits.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM {
namespace {

Utility::ErrorText FileMessage(const std::string& what, const std::string& fileName)
{
    return Utility::ErrorText{BamErrors::BamFile, what + ":"}.File(fileName);
}

// Reads and checks the file; the returned header owns no htslib data.
BamHeader ReadCheckedHeader(const std::string& fileName, const Utility::PinnedInput* pin)
{
    // Cleared so that the errno read after a failed open comes from this open and not from an
    // earlier call.
    errno = 0;
    const internal::HtsFilePtr file{internal::OpenHtsFile(fileName, pin)};
    if (!file || file->fp.bgzf == nullptr) {
        // Saved at once, before building the message can change errno.
        const int openError = errno;
        throw std::runtime_error{FileMessage("could not open", fileName).Reason(openError)};
    }
    if (const std::string notBam = internal::NotBamReason(file.get()); !notBam.empty()) {
        throw std::runtime_error{FileMessage(notBam, fileName)};
    }

    errno = 0;
    // A negative status is a failure to check, zero means the end-of-file block is absent, and any
    // positive status is accepted.
    const int eofStatus = bgzf_check_EOF(file->fp.bgzf);
    if (eofStatus < 0) {
        Utility::ThrowIfMemoryExhausted(errno);
        throw std::runtime_error{FileMessage("unknown error encountered while checking EOF", fileName)
                                     .ErrnoReason()
                                     .Line("htslib status code", std::to_string(eofStatus))};
    }
    if (eofStatus == 0) {
        // Accepted: the reader reports a truncation if it runs into one.
        VK_LOG(Logging::LogLevel::WARN) << "[vkbam] BAM file WARNING: missing EOF block, file may be "
                                           "truncated: "
                                        << Utility::EscapedText(fileName);
    }

    // ReadBamHeader bounds the declared sizes before htslib reads the header.
    const internal::SamHeaderPtr htsHeader{internal::ReadBamHeader(file.get(), fileName, pin)};
    if (!htsHeader) {
        throw std::runtime_error{Utility::ErrorText{BamErrors::BamHeader, "null BAM header"}.File(fileName)};
    }
    // TakingTextOf sets the htslib header's text to null, so when htsHeader is freed on return it
    // does not free the buffer the BamHeader now keeps for its comments.
    return BamHeader::TakingTextOf(*htsHeader);
}

// The most uncompressed bytes a BGZF file of this size can hold: a block of at most 64 KiB
// takes at least 28 compressed bytes.
std::uint64_t MaxUncompressedSize(std::uint64_t fileSize)
{
    constexpr std::uint64_t kMinBlock = 28;
    constexpr std::uint64_t kMaxBlockData = 65536;
    // The +1 covers a last partial block. Example: a 280-byte file gives (280 / 28 + 1) * 65536 =
    // 11 * 65536 = 720896 bytes at most.
    return (fileSize / kMinBlock + 1) * kMaxBlockData;
}

bool ReadInt32(BGZF* in, std::int32_t& value)
{
    std::array<std::uint8_t, 4> bytes{};
    if (bgzf_read(in, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return false;
    // Assembled as little-endian whatever the host's byte order; bytes 10 00 00 00 (hex) give 16.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                      static_cast<std::uint32_t>(bytes[2]) << 16 |
                                      static_cast<std::uint32_t>(bytes[3]) << 24);
    return true;
}

// Reads and drops `count` bytes; false when the stream ends first or fails.
bool SkipStreamBytes(BGZF* in, std::uint64_t count)
{
    std::array<char, 65536> buffer{};
    while (count > 0) {
        // Each read is at most one buffer's worth, so any 64-bit count is consumed in chunks of 64
        // KiB or less.
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size()));
        if (bgzf_read(in, buffer.data(), chunk) != static_cast<ssize_t>(chunk)) return false;
        count -= chunk;
    }
    return true;
}

bool ReadBamMagic(BGZF* in)
{
    std::array<char, 4> magic{};
    return bgzf_read(in, magic.data(), magic.size()) == 4 && std::memcmp(magic.data(), "BAM\1", 4) == 0;
}

[[noreturn]] void ThrowImplausibleHeader(const std::string& what, std::int64_t count, const std::string& fileName)
{
    throw std::runtime_error{Utility::ErrorText{
        BamErrors::BamHeader, "header declares " + what + " (" + std::to_string(count) + ") than the file can hold:"}
                                 .File(fileName)};
}

// Reads the fixed part of the header on a handle of its own, so the caller's stream stays at
// its start. Short or foreign data is left to htslib to report.
void CheckDeclaredHeaderSizes(const std::string& fileName, const Utility::PinnedInput* pin)
{
    // Standard input cannot be read twice.
    if (fileName == "-" && pin == nullptr) return;
    // A descriptor of its own, so the htsFile the caller reads from keeps its position.
    const int fd = Utility::OpenInput(fileName, pin);
    struct stat status
    {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        // Any open or stat failure skips the bound and leaves the error to htslib.
        if (fd >= 0) ::close(fd);
        return;
    }
    const std::uint64_t limit = MaxUncompressedSize(static_cast<std::uint64_t>(status.st_size));
    const internal::BgzfPtr in{internal::BgzfOnDescriptor(fd)};
    // A missing or foreign magic also returns quietly; NotBamReason and htslib report such input.
    if (!in || !ReadBamMagic(in.get())) return;
    std::int32_t textLength = 0;
    if (!ReadInt32(in.get(), textLength)) return;
    // A negative length is refused as well, since it would turn into a huge count when cast to
    // unsigned.
    if (textLength < 0 || static_cast<std::uint64_t>(textLength) > limit) {
        ThrowImplausibleHeader("a longer text", textLength, fileName);
    }
    if (!SkipStreamBytes(in.get(), static_cast<std::uint64_t>(textLength))) return;
    std::int32_t references = 0;
    if (!ReadInt32(in.get(), references)) return;
    // Each reference entry holds a 4-byte name length, at least one name byte and a 4-byte
    // sequence length.
    constexpr std::uint64_t kMinReferenceBytes = 9;  // name length, one name byte, length
    // 12 is the magic, the text length and the reference count, 4 bytes each. Example: text 100
    // and limit 720896 give used 112, room 720784, and at most 720784 / 9 = 80087 references.
    const std::uint64_t used = 12 + static_cast<std::uint64_t>(textLength);
    const std::uint64_t room = limit > used ? limit - used : 0;
    if (references < 0 || static_cast<std::uint64_t>(references) > room / kMinReferenceBytes) {
        ThrowImplausibleHeader("more reference sequences", references, fileName);
    }
}

}  // namespace

namespace internal {

std::string NotBamReason(htsFile* file)
{
    const htsFormat* format = hts_get_format(file);
    // Neither a format nor compression detected means htslib found no bytes at all.
    if (format->format == empty_format && format->compression == no_compression) {
        return "could not read from empty input";
    }
    if (format->format != bam) {
        char* description = hts_format_description(format);
        std::string name = description != nullptr ? description : "different format";
        // hts_format_description returns a malloc'd string, released here with free after it is
        // copied.
        std::free(description);
        // BGZF data that decompresses to nothing is most often a file cut inside its first block.
        if (format->format == empty_format && format->compression == bgzf && file->is_bgzf &&
            bgzf_check_EOF(file->fp.bgzf) == 0) {
            name += " (missing end-of-file block, file is probably truncated)";
        }
        return "expected BAM, encountered " + name;
    }
    // Records are decoded from the BGZF stream, from its very start.
    if (!file->is_bgzf || file->fp.bgzf == nullptr || bgzf_tell(file->fp.bgzf) != 0) {
        return "expected BAM, encountered BAM data without its BGZF stream";
    }
    return {};
}

SamHeaderPtr ReadBamHeader(htsFile* file, const std::string& fileName, const Utility::PinnedInput* pin)
{
    CheckDeclaredHeaderSizes(fileName, pin);
    // Cleared so that a null result is checked for memory exhaustion from this sam_hdr_read only.
    errno = 0;
    SamHeaderPtr header{sam_hdr_read(file)};
    if (!header) Utility::ThrowIfMemoryExhausted(errno);
    return header;
}

// Reads the same layout as CheckDeclaredHeaderSizes; referenceCount is set only when every entry
// was read.
bool SkipBamHeader(htsFile* file, std::int32_t& referenceCount)
{
    BGZF* in = file->fp.bgzf;
    std::int32_t textLength = 0;
    std::int32_t references = 0;
    if (!ReadBamMagic(in) || !ReadInt32(in, textLength) || textLength < 0 ||
        !SkipStreamBytes(in, static_cast<std::uint64_t>(textLength)) || !ReadInt32(in, references) || references < 0) {
        return false;
    }
    for (std::int32_t i = 0; i < references; ++i) {
        std::int32_t nameLength = 0;
        // The name with its NUL, then the length.
        if (!ReadInt32(in, nameLength) || nameLength < 0 ||
            !SkipStreamBytes(in, static_cast<std::uint64_t>(nameLength) + 4)) {
            return false;
        }
    }
    referenceCount = references;
    return true;
}

}  // namespace internal

// fileName_ is declared before header_, so it is filled first; ReadCheckedHeader must read the
// member, since the parameter has been moved from by then.
BamFile::BamFile(std::string fileName) : fileName_{std::move(fileName)}, header_{ReadCheckedHeader(fileName_, nullptr)}
{}

// The order of the initializers matches the order of the members: the name and pin are set before
// header_ reads through them.
BamFile::BamFile(std::shared_ptr<const Utility::PinnedInput> pin)
    : fileName_{pin->FileName()}
    , pin_{std::move(pin)}
    , header_{ReadCheckedHeader(fileName_, pin_.get())}
{}

// The copy shares the pin but reads its header afresh from the file.
BamFile::BamFile(const BamFile& other)
    : fileName_{other.fileName_}
    , pin_{other.pin_}
    , header_{ReadCheckedHeader(fileName_, pin_.get())}
{}

BamFile& BamFile::operator=(const BamFile& other)
{
    // Building the new object first means a failed reopen throws before *this is changed; the
    // result is then moved in.
    if (this != &other) *this = BamFile{other};
    return *this;
}

}  // namespace Veskor::BAM
