#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace Veskor::Reports {

// One scalar of a report: none, int32, uint32, double, bool or text (index 0 to 5).
using ReportValue = std::variant<std::monostate, int32_t, uint32_t, double, bool, std::string>;

// The value as JSON: null, integer, unsigned integer, number, boolean or string.
// Throws std::runtime_error for a value without a kind (valueless after a failed assignment).
nlohmann::json ReportValueToJson(const ReportValue& value);

}  // namespace Veskor::Reports
