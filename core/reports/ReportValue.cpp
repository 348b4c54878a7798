/*
 * Maps each kind of ReportValue to its JSON counterpart by the variant's index.
 */
#include "core/reports/ReportValue.h"

#include <stdexcept>

#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::Reports {

nlohmann::json ReportValueToJson(const ReportValue& value)
{
    switch (value.index()) {
        case 0: return nullptr;
        // The 32-bit values are widened to 64 bits so that JSON stores them as signed or unsigned
        // integers.
        case 1: return static_cast<int64_t>(std::get<1>(value));
        case 2: return static_cast<uint64_t>(std::get<2>(value));
        case 3: return std::get<3>(value);
        case 4: return std::get<4>(value);
        case 5: return std::get<5>(value);
        // Reached only when the variant is valueless, whose index matches no case.
        default: throw std::runtime_error{Utility::ErrorText{CoreErrors::Reports, "invalid report value type"}};
    }
}

}  // namespace Veskor::Reports
