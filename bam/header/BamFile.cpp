#include "bam/header/BamFile.h"

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/sam.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>

#include "bam/header/ErrnoReason.h"
#include "bam/header/HtslibHandles.h"
#include "core/logging/Logger.h"

namespace Veskor::BAM {
namespace {

std::string FileMessage(const std::string& what, const std::string& fileName)
{
    return "[vkbam] BAM file ERROR: " + what + ":\n  file: " + fileName;
}

// Reads and checks the file; the returned header owns no htslib data.
BamHeader ReadCheckedHeader(const std::string& fileName)
{
    errno = 0;
    const internal::HtsFilePtr file{hts_open(fileName.c_str(), "rb")};
    if (!file || file->fp.bgzf == nullptr) {
        const int openError = errno;
        std::ostringstream message;
        message << FileMessage("could not open", fileName);
        errno = openError;
        AppendErrnoReason(message);
        throw std::runtime_error{message.str()};
    }
    if (hts_get_format(file.get())->format != bam) {
        throw std::runtime_error{FileMessage("expected BAM, encountered different format", fileName)};
    }

    const int eofStatus = bgzf_check_EOF(file->fp.bgzf);
    if (eofStatus < 0) {
        std::ostringstream message;
        message << FileMessage("unknown error encountered while checking EOF", fileName);
        AppendErrnoReason(message);
        message << "\n  htslib status code: " << eofStatus;
        throw std::runtime_error{message.str()};
    }
    if (eofStatus == 0) {
        // Accepted: the reader reports a truncation if it runs into one.
        VK_LOG(Logging::LogLevel::WARN) << "[vkbam] BAM file WARNING: missing EOF block, file may be "
                                           "truncated: "
                                        << fileName;
    }

    const internal::SamHeaderPtr htsHeader{sam_hdr_read(file.get())};
    if (!htsHeader) {
        throw std::runtime_error{"[vkbam] BAM header ERROR: null BAM header\n  file: " + fileName};
    }
    return BamHeader{htsHeader.get()};
}

}  // namespace

BamFile::BamFile(std::string fileName)
    : fileName_{std::move(fileName)}, header_{ReadCheckedHeader(fileName_)}
{}

BamFile::BamFile(const BamFile& other) : BamFile{other.fileName_} {}

BamFile& BamFile::operator=(const BamFile& other)
{
    if (this != &other) *this = BamFile{other.fileName_};
    return *this;
}

}  // namespace Veskor::BAM
