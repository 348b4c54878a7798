/*
 * Builds alarm values and the text of an alarms file. The AlarmException constructors all funnel
 * into the one that takes the error type as a string. A kind passes through AlarmErrorKindName,
 * and when no kind is given the type is CommandLineArgsError. AlarmsJsonText writes each Alarm as
 * one object and fills in a default owner where the alarm has none.
 */
#include "core/utility/Alarm.h"

#include <nlohmann/json.hpp>

#include "core/utility/Uuid.h"

namespace Veskor::Utility {

std::string AlarmErrorKindName(AlarmErrorKind kind)
{
    switch (kind) {
        case AlarmErrorKind::BarcodeError: return "BarcodeError";
        case AlarmErrorKind::ChemistryModelError: return "ChemistryModelError";
        case AlarmErrorKind::CommandLineArgsError: return "CommandLineArgsError";
        case AlarmErrorKind::FileFormatError: return "FileFormatError";
        case AlarmErrorKind::FileNotFoundError: return "FileNotFoundError";
    }
    // A value outside the enum's named cases falls through to here and yields an empty name.
    return {};
}

AlarmException::AlarmException(std::string sourceFile, std::string functionName, int line, std::string errorType,
                               std::string message, std::string severity, std::string info, std::string exception)
    : sourceFile_{std::move(sourceFile)}
    , functionName_{std::move(functionName)}
    , line_{line}
    , errorType_{std::move(errorType)}
    , message_{std::move(message)}
    , severity_{std::move(severity)}
    , info_{std::move(info)}
    , exception_{std::move(exception)}
{}

// A kind with no name gives an empty ErrorType.
AlarmException::AlarmException(std::string sourceFile, std::string functionName, int line, AlarmErrorKind kind,
                               std::string message, std::string severity, std::string info, std::string exception)
    : AlarmException{std::move(sourceFile),    std::move(functionName), line,
                     AlarmErrorKindName(kind), std::move(message),      std::move(severity),
                     std::move(info),          std::move(exception)}
{}

// With no kind given, ErrorType becomes "CommandLineArgsError".
AlarmException::AlarmException(std::string sourceFile, std::string functionName, int line, std::string message,
                               std::string severity, std::string info, std::string exception)
    : AlarmException{std::move(sourceFile),
                     std::move(functionName),
                     line,
                     AlarmErrorKind::CommandLineArgsError,
                     std::move(message),
                     std::move(severity),
                     std::move(info),
                     std::move(exception)}
{}

// The id is set once, at construction, from GenerateUuid; owner is left empty.
Alarm::Alarm(std::string name, std::string message, std::string severity, std::string info, std::string exception)
    : message{std::move(message)}
    , name{std::move(name)}
    , exception{std::move(exception)}
    , info{std::move(info)}
    , severity{std::move(severity)}
    , id{GenerateUuid()}
{}

// Each alarm becomes an object of six fields; info is not written. With owner empty and
// defaultOwner "tool", the object's owner is "tool".
std::string AlarmsJsonText(const std::vector<Alarm>& alarms, const std::string& defaultOwner)
{
    // Starting from an explicit array makes an empty list dump as "[]" rather than null.
    auto array = nlohmann::json::array();
    for (const auto& alarm : alarms) {
        array.push_back({
            {"exception", alarm.exception},
            {"id", alarm.id},
            {"message", alarm.message},
            {"name", alarm.name},
            {"owner", alarm.owner.empty() ? defaultOwner : alarm.owner},
            {"severity", alarm.severity},
        });
    }
    // Messages may quote file names in any encoding; a throw here would end main's handler.
    return array.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace Veskor::Utility
