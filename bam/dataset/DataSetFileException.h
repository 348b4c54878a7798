#pragma once

#include <exception>
#include <string>

namespace Veskor::BAM {

// A dataset file that cannot be read or written. The message is "[vkbam] dataset I/O ERROR: ",
// the message, ":", "\n  file: " and the file name, then "\n  reason: " and the system's text
// when errno is set at construction.
class DataSetFileException : public std::exception
{
public:
    DataSetFileException(const std::string& fileName, const std::string& message);
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

}  // namespace Veskor::BAM
