#pragma once

#include <stdexcept>
#include <string>

namespace Veskor::CLI_v2 {
class Option;
}

namespace Veskor::CLI_v2::internal {

// A command-line syntax or value error; callers catch it as std::runtime_error.
class CommandLineParserException : public std::runtime_error
{
public:
    explicit CommandLineParserException(const std::string& message);
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A negative number given to an option that takes none (UINT, STRING, FILE, DIR), `value` as
// typed and `name` without its dashes.
CommandLineParserException NegativeValueNotAllowed(const std::string& value, const std::string& name);

// An option definition that lacks a required field ("names", "description").
class MissingOptionFieldException : public std::runtime_error
{
public:
    MissingOptionFieldException(const std::string& field, const Option& option);
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A positional-argument definition that lacks a required field ("name", "description").
class MissingPosArgFieldException : public std::runtime_error
{
public:
    MissingPosArgFieldException(const std::string& field, const std::string& definition);
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

}  // namespace Veskor::CLI_v2::internal
