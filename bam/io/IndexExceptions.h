#pragma once

#include <exception>
#include <string>

namespace Veskor::BAM {

// Error of the .vki builder: "[vkbam] VKI index builder ERROR: <reason>:\n  file: <name>",
// plus the system reason when errno is set at construction.
class VkiBuilderException : public std::exception
{
public:
    VkiBuilderException(const std::string& fileName, const std::string& reason);
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Error of the indexed BAM writer, in the same form under "[vkbam] indexed BAM writer ERROR: ".
class IndexedBamWriterException : public std::exception
{
public:
    IndexedBamWriterException(const std::string& fileName, const std::string& reason);
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Error of the BGZF block writer, in the same form under "[vkbam] BGZF writer ERROR: ".
class BgzfWriterException : public std::exception
{
public:
    BgzfWriterException(const std::string& fileName, const std::string& reason);
    const char* what() const noexcept override { return message_.c_str(); }
    // errno when the error was made, which may have been on another thread: callers that report
    // the failure in their own words restore it for the system's reason.
    int ErrorNumber() const noexcept { return errorNumber_; }

private:
    std::string message_;
    int errorNumber_;
};

}  // namespace Veskor::BAM
