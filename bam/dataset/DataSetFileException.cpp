#include "bam/dataset/DataSetFileException.h"

#include "core/utility/ErrorText.h"

namespace Veskor::BAM {

DataSetFileException::DataSetFileException(const std::string& fileName, const std::string& message)
{
    text_ = Utility::ErrorText{"vkbam", "dataset I/O", message + ":"}.File(fileName).ErrnoReason();
}

}  // namespace Veskor::BAM
