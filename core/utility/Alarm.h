#pragma once

#include <string>
#include <vector>

namespace Veskor::Utility {

// The error kinds an AlarmException can be named by.
enum class AlarmErrorKind : int
{
    BarcodeError = 0,
    ChemistryModelError = 1,
    CommandLineArgsError = 2,
    FileFormatError = 3,
    FileNotFoundError = 4,
};

// The kind's name ("BarcodeError" ...); empty for a value outside the table.
std::string AlarmErrorKindName(AlarmErrorKind kind);

// Carries a machine-readable failure report to main. Deliberately not a std::exception, so the
// runners' standard handlers let it pass. Thrown by value, caught by reference.
class AlarmException
{
public:
    AlarmException(std::string sourceFile, std::string functionName, int line, std::string errorType,
                   std::string message, std::string severity, std::string info, std::string exception);
    AlarmException(std::string sourceFile, std::string functionName, int line, AlarmErrorKind kind, std::string message,
                   std::string severity, std::string info, std::string exception);
    // Named "CommandLineArgsError".
    AlarmException(std::string sourceFile, std::string functionName, int line, std::string message,
                   std::string severity, std::string info, std::string exception);

    const std::string& SourceFile() const { return sourceFile_; }
    const std::string& FunctionName() const { return functionName_; }
    int Line() const { return line_; }
    const std::string& ErrorType() const { return errorType_; }
    const std::string& Message() const { return message_; }
    const std::string& Severity() const { return severity_; }
    const std::string& Info() const { return info_; }
    const std::string& Exception() const { return exception_; }

private:
    std::string sourceFile_;
    std::string functionName_;
    int line_;
    std::string errorType_;
    std::string message_;
    std::string severity_;
    std::string info_;
    std::string exception_;
};

// One entry of an alarms file.
struct Alarm
{
    // Leaves owner empty and gives the alarm a fresh random id; throws if the random device fails.
    Alarm(std::string name, std::string message, std::string severity, std::string info, std::string exception);

    std::string message;
    std::string name;
    std::string exception;
    std::string info;
    std::string severity;
    std::string owner;
    std::string id;
};

// The alarms file text: a JSON array of one object per alarm (exception, id, message, name,
// owner, severity), indented by four blanks, no final newline. An empty owner becomes
// `defaultOwner`. Invalid UTF-8 is replaced, never thrown on.
std::string AlarmsJsonText(const std::vector<Alarm>& alarms, const std::string& defaultOwner);

}  // namespace Veskor::Utility
