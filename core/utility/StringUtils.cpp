#include "core/utility/StringUtils.h"

#include <cstdlib>
#include <stdexcept>

namespace Veskor::Utility {

std::vector<std::string> Split(std::string_view text, char delimiter)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(delimiter, start);
        if (end == std::string_view::npos) {
            fields.emplace_back(text.substr(start));
            break;
        }
        fields.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

double StringToDouble(const std::string& text)
{
    if (text.empty()) {
        throw std::runtime_error{"[vkcore] string utility ERROR: cannot convert empty string to number."};
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) {
        throw std::runtime_error{"[vkcore] string utility ERROR: cannot convert string '" + text + "' to number"};
    }
    return value;
}

}  // namespace Veskor::Utility
