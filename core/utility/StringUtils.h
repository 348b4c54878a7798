#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Veskor::Utility {

// Fields of `text` between `delimiter`s, empty inner fields kept; no field after a
// final delimiter and none for an empty text. Never throws (beyond allocation).
std::vector<std::string> Split(std::string_view text, char delimiter);

// The longest leading part of `text` that strtod accepts, as a double (no range check).
// Throws std::runtime_error when `text` is empty or has no convertible leading part.
double StringToDouble(const std::string& text);

// `name` with the extension of its last path component replaced by "." + suffix. The extension
// starts at the component's last "."; a component that is "." or "..", or whose only "." is its
// first character, has none, and then "." + suffix is appended.
std::string ReplaceExtension(const std::string& name, const std::string& suffix);

// `text` on one line, as a header field or a message holds it: a tab, newline, carriage return or
// other control character becomes \t, \n, \r or \xHH, and a backslash becomes \\ where it
// comes before one of the letters t, n, r, x, another backslash or a control character. Read
// back, a backslash followed by one of those is an escape and any other stands for itself; a
// text without control characters keeps every byte unless it holds such a backslash.
std::string EscapedText(std::string_view text);

}  // namespace Veskor::Utility
