#pragma once
// Byte-text operations used across the program. Texts are std::string bytes (UTF-8 on Linux);
// positions count from 1. None of these throws except on allocation failure.

#include <bitset>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ketl {

// The "no value" marker: a text equal to it was not given at all, which differs from "".
extern const std::string NullStr;  // "<NuLlStRVAl1>"

template <typename T>
T IfThen(bool condition, T ifTrue, T ifFalse) {
    return condition ? ifTrue : ifFalse;
}

// True when text begins with prefix. Case-insensitive compares ASCII letters without case
// (other bytes exactly). When true and rest is given, *rest receives the text after the prefix.
bool StartsWith(std::string_view text, std::string_view prefix, bool caseSensitive,
                std::string* rest = nullptr);

// The text from 1-based position to the end ("" past the end; 0 counts as 1).
std::string CopyFrom(std::string_view text, size_t position);
// The last n bytes, or the whole text when it is shorter.
std::string RightStr(std::string_view text, size_t n);
// The text without its last n bytes; "" when it is not longer than n.
std::string DropRight(std::string_view text, size_t n);

// The n-th (1-based) field of text split at delimiter; empty fields count. defaultText when
// there are fewer than n fields (or n < 1). With quote != 0 a quoted stretch may hold
// delimiters; the field found loses its enclosing quotes and doubled quotes become single.
std::string GetField(std::string_view text, char delimiter, int n, std::string_view defaultText = {},
                     char quote = 0);

// Both trim the text (see Trim) and append one delimiter, then find the n-th delimiter; with
// quote != 0 each quote byte toggles a stretch in which delimiters do not count (no unquoting).
// TextBefore: the bytes before it ("" when not found). TextAfter: the bytes after it, without the
// appended delimiter ("" when there are fewer than n delimiters).
std::string TextBefore(std::string_view text, char delimiter, int n, char quote = 0);
std::string TextAfter(std::string_view text, char delimiter, int n, char quote = 0);

// The value of one hexadecimal digit (either case), -1 for any other byte.
inline int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Removes leading and trailing blanks and control characters (bytes <= 0x20).
std::string Trim(std::string_view text);

// Every occurrence of search in text replaced by replacement (plain, exact, left to right,
// non-overlapping). An empty search leaves the text unchanged. Note the argument order.
std::string ReplaceText(std::string_view search, std::string_view replacement, std::string_view text);

using ByteSet = std::bitset<256>;
ByteSet MakeByteSet(std::string_view bytes);

// Keeps the bytes in allowed; every other byte becomes replacement, a run of them only one
// replacement when collapse is set; an empty replacement removes them. upperCase first turns
// ASCII letters to upper case (before the test against allowed).
std::string FilterChars(std::string_view text, const ByteSet& allowed, bool upperCase, bool collapse,
                        std::string_view replacement);
// The same with the allowed bytes given as a text.
std::string FilterCharsStr(std::string_view text, std::string_view allowed, bool upperCase,
                           bool collapse, std::string_view replacement);

enum class TrimMode { Leading = 0, Trailing = 1, Both = 2 };
// Removes bytes found in chars from the chosen end(s), never below minLength bytes; with Both
// the trailing end goes first.
std::string TrimChars(std::string_view text, std::string_view chars, size_t minLength = 0,
                      TrimMode mode = TrimMode::Trailing);

// Expands environment references in the shell's forms $NAME and ${NAME} (NAME = letters,
// digits, "_", not starting with a digit). A reference to an unset variable stays as written,
// as does a "$" that starts no reference. The text is cut at its first zero byte first.
std::string ExpandEnvText(std::string_view text);
// The same with the variables looked up through lookup (nullopt = unset).
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;
std::string ExpandEnvText(std::string_view text, const EnvLookup& lookup);

}  // namespace ketl
