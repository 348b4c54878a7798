#include "bam/dataset/DataSetFileException.h"

#include <sstream>

#include "bam/header/ErrnoReason.h"

namespace Veskor::BAM {

DataSetFileException::DataSetFileException(const std::string& fileName, const std::string& message)
{
    std::ostringstream text;
    text << "[vkbam] dataset I/O ERROR: " << message << ":\n  file: " << fileName;
    AppendErrnoReason(text);
    text_ = text.str();
}

}  // namespace Veskor::BAM
