#include "bam/io/IndexExceptions.h"

#include <cerrno>

#include "core/utility/ErrorText.h"

namespace Veskor::BAM {
namespace {

std::string FileErrorText(const char* area, const std::string& fileName, const std::string& reason)
{
    return Utility::ErrorText{"vkbam", area, reason + ":"}.File(fileName).ErrnoReason();
}

}  // namespace

VkiBuilderException::VkiBuilderException(const std::string& fileName, const std::string& reason)
    : message_{FileErrorText("VKI index builder", fileName, reason)}
{}

IndexedBamWriterException::IndexedBamWriterException(const std::string& fileName, const std::string& reason)
    : message_{FileErrorText("indexed BAM writer", fileName, reason)}
{}

BgzfWriterException::BgzfWriterException(const std::string& fileName, const std::string& reason)
    : message_{FileErrorText("BGZF writer", fileName, reason)}
    , errorNumber_{errno}
{}

}  // namespace Veskor::BAM
