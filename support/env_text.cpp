// Environment references in texts, in the shell's $NAME / ${NAME} forms.
#include "support/text_utils.h"

#include <cstdlib>

namespace ketl {

namespace {

bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

}  // namespace

std::string ExpandEnvText(std::string_view text) {
    // The default lookup reads the process environment with std::getenv; a variable that is set
    // but empty expands to nothing, whereas an unset one stays as written.
    return ExpandEnvText(text, [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    });
}

std::string ExpandEnvText(std::string_view text, const EnvLookup& lookup) {
    // find gives npos when there is no zero byte, and substr with npos keeps the whole text.
    text = text.substr(0, text.find('\0'));
    std::string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // A "$" as the last byte cannot start a reference, so it is copied like any other byte.
        if (text[i] != '$' || i + 1 == text.size()) {
            result.push_back(text[i++]);
            continue;
        }
        // Find the name and the end of the reference; leave anything that is not one as is.
        const bool braced = text[i + 1] == '{';
        const size_t nameStart = i + (braced ? 2 : 1);
        size_t nameEnd = nameStart;
        if (nameEnd < text.size() && IsNameStart(text[nameEnd])) {
            while (nameEnd < text.size() && IsNameChar(text[nameEnd])) {
                ++nameEnd;
            }
        }
        // Example: "${A" lacks its closing brace and "$1" has no name start, so only the "$" is
        // copied and scanning resumes at the byte after it.
        const bool valid = nameEnd > nameStart && (!braced || (nameEnd < text.size() && text[nameEnd] == '}'));
        if (!valid) {
            result.push_back(text[i++]);
            continue;
        }
        const size_t refEnd = braced ? nameEnd + 1 : nameEnd;
        const std::optional<std::string> value = lookup(std::string(text.substr(nameStart, nameEnd - nameStart)));
        // For an unset variable the reference is copied as written, braces included.
        result.append(value ? std::string_view(*value) : text.substr(i, refEnd - i));
        i = refEnd;
    }
    return result;
}

}  // namespace ketl
