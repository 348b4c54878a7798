/*
 * Builds the what() text once, at construction, so any reason reflects errno at that moment.
 */
#include "bam/dataset/DataSetFileException.h"

#include "bam/header/BamErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::BAM {

DataSetFileException::DataSetFileException(const std::string& fileName, const std::string& message)
{
    text_ = Utility::ErrorText{BamErrors::DataSetIo, message + ":"}.File(fileName).ErrnoReason();
}

}  // namespace Veskor::BAM
