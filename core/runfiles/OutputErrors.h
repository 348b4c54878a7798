#pragma once

#include <string>

#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::Utility {

// Internal to core/runfiles: the one form of the messages of an output file that failed.
inline std::string OutputErrorText(const std::string& what, const std::string& file, int error)
{
    return ErrorText{CoreErrors::OutputFile, what + ":"}.File(file).Reason(error);
}

}  // namespace Veskor::Utility
