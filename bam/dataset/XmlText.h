#pragma once

#include <string_view>

namespace Veskor::BAM::internal {

// True when `text` is valid UTF-8 made only of characters XML 1.0 allows (no NUL, no control
// characters other than tab, line feed and carriage return, no U+FFFE or U+FFFF).
bool IsXmlText(std::string_view text);

// True for a name XML namespaces allow: a non-empty NCName, or two joined by one ':'.
bool IsQualifiedXmlName(std::string_view name);

}  // namespace Veskor::BAM::internal
