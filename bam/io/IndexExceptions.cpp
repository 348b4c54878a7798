/*
 * Builds the messages of the writer and index-builder exceptions through one helper, so all three
 * share the form of head, reason, file and system reason. BgzfWriterException also keeps errno
 * from its construction.
 */
#include "bam/io/IndexExceptions.h"

#include <cerrno>

#include "bam/header/BamErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::BAM {
namespace {

// The colon ends the reason so the file line follows it; ErrnoReason draws on errno as the caller
// left it.
std::string FileErrorText(Utility::ErrorHead head, const std::string& fileName, const std::string& reason)
{
    return Utility::ErrorText{head, reason + ":"}.File(fileName).ErrnoReason();
}

}  // namespace

VkiBuilderException::VkiBuilderException(const std::string& fileName, const std::string& reason)
    : message_{FileErrorText(BamErrors::VkiIndexBuilder, fileName, reason)}
{}

IndexedBamWriterException::IndexedBamWriterException(const std::string& fileName, const std::string& reason)
    : message_{FileErrorText(BamErrors::IndexedBamWriter, fileName, reason)}
{}

BgzfWriterException::BgzfWriterException(const std::string& fileName, const std::string& reason)
    : message_{FileErrorText(BamErrors::BgzfWriter, fileName, reason)}
    , errorNumber_{errno}
{}

}  // namespace Veskor::BAM
