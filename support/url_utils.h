#pragma once
// Form-style URL encoding ("+" for a blank) and query splitting over byte texts.

#include <string>
#include <string_view>
#include <vector>

namespace ketl {

// Blank -> "+"; ".", "0"-"9", "A"-"Z", "_", "a"-"z", "~" copied; every other byte (also "-"
// and "=") -> "%" + two upper-case hex digits.
std::string UrlEncode(std::string_view text);

// "+" -> blank; "%" + two hex digits (either case) -> that byte; anything else, including a
// "%" not followed by two hex digits, is copied.
std::string UrlDecode(std::string_view text);

// One line per "&"-separated parameter, "name=value" with "+" and "%xx" decoded in both parts.
// Always at least one line (an empty query gives one empty line).
std::vector<std::string> ParseQuery(std::string_view query);

}  // namespace ketl
