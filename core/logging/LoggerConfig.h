#pragma once

#include <cstdint>
#include <string>

#include "core/logging/LogLevel.h"

namespace Veskor::Logging {

// Bits of LoggerConfig::fields: the prefix fields written before each message.
enum LogField : uint32_t
{
    LOG_FIELD_TIMESTAMP = 1,
    LOG_FIELD_LEVEL = 2,
    LOG_FIELD_CONTEXT = 4,
    LOG_FIELD_THREAD_ID = 8,
    LOG_FIELD_ALL = 15
};

// How a logger filters and prefixes its lines.
struct LoggerConfig
{
    LoggerConfig(LogLevel level = LogLevel::INFO, std::string header = ">|> ", std::string delimiter = " -|- ",
                 uint32_t fields = LOG_FIELD_ALL)
        : level{level}
        , header{std::move(header)}
        , delimiter{std::move(delimiter)}
        , fields{fields}
    {}

    LogLevel level;         // lines below it are not written
    std::string header;     // written at the very start of every line
    std::string delimiter;  // written after each prefix field
    uint32_t fields;        // LogField bits
};

}  // namespace Veskor::Logging
