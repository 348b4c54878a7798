#include "bam/io/IndexExceptions.h"

#include <cerrno>
#include <sstream>

#include "bam/header/ErrnoReason.h"

namespace Veskor::BAM {
namespace {

std::string FileErrorText(const char* prefix, const std::string& fileName, const std::string& reason)
{
    std::ostringstream msg;
    msg << prefix << reason << ":\n  file: " << fileName;
    AppendErrnoReason(msg);
    return msg.str();
}

}  // namespace

VkiBuilderException::VkiBuilderException(const std::string& fileName, const std::string& reason)
    : message_{FileErrorText("[vkbam] VKI index builder ERROR: ", fileName, reason)}
{}

IndexedBamWriterException::IndexedBamWriterException(const std::string& fileName, const std::string& reason)
    : message_{FileErrorText("[vkbam] indexed BAM writer ERROR: ", fileName, reason)}
{}

BgzfWriterException::BgzfWriterException(const std::string& fileName, const std::string& reason)
    : message_{FileErrorText("[vkbam] BGZF writer ERROR: ", fileName, reason)}
    , errorNumber_{errno}
{}

}  // namespace Veskor::BAM
