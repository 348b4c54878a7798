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

// `count` in decimal and a blank, then `singular` for a count of 1, else `plural` (`singular` and
// "s" when it is empty): "1 row", "0 rows", "2 reference entries".
std::string Counted(long long count, std::string_view singular, std::string_view plural = {});

// `text` as a message quotes it, safe to print on a terminal and kept on its line: a tab,
// newline or carriage return becomes \t, \n or \r; every other byte of a control character
// becomes \xHH: the C0 controls and DEL, the C1 controls U+0080-U+009F written as UTF-8 (both
// bytes), and any byte 0x80-0x9F that is not part of a valid UTF-8 sequence. A backslash becomes
// \\ where it comes before one of the letters t, n, r, x, another backslash or a byte that is
// escaped. Read back, a backslash followed by one of those is an escape (\xHH one byte) and any
// other stands for itself; valid UTF-8 of any other character (é, €) keeps its bytes, and a text
// without control characters keeps every byte unless it holds such a backslash.
std::string EscapedText(std::string_view text);

}  // namespace Veskor::Utility
