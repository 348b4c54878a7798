#pragma once

#include <string>
#include <string_view>

namespace Veskor::Deconcat {

// An ASCII upper-case copy of `text`; other bytes unchanged.
inline std::string UpperCase(std::string_view text)
{
    std::string upper(text);
    for (auto& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

}  // namespace Veskor::Deconcat
