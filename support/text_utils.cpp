/*
 * Byte-level text helpers with no locale: case folding touches only ASCII letters and the blank
 * test only bytes up to 0x20. The filter and trim helpers share MakeByteSet, which marks each byte
 * of a text in a 256-bit set, so a membership test is one lookup per byte.
 */
#include "support/text_utils.h"

#include <algorithm>

namespace ketl {

const std::string NullStr = "<NuLlStRVAl1>";

namespace {

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsBlankOrControl(char c) {
    // The cast to unsigned char keeps bytes 0x80 and above, such as UTF-8 continuation bytes, from
    // reading as negative and so counting as blank.
    return static_cast<unsigned char>(c) <= 0x20;
}

}  // namespace

bool StartsWith(std::string_view text, std::string_view prefix, bool caseSensitive, std::string* rest) {
    if (text.size() < prefix.size()) {
        return false;
    }
    const std::string_view head = text.substr(0, prefix.size());
    // Only the head of the prefix's length is compared; the size check above guarantees the text
    // is long enough.
    const bool match = caseSensitive
        ? head == prefix
        : std::equal(head.begin(), head.end(), prefix.begin(),
                     [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
    if (match && rest != nullptr) {
        *rest = std::string(text.substr(prefix.size()));
    }
    return match;
}

std::string CopyFrom(std::string_view text, size_t position) {
    // Example: position 3 in "abcdef" gives index 2 and so "cdef".
    const size_t index = position == 0 ? 0 : position - 1;
    return index >= text.size() ? std::string() : std::string(text.substr(index));
}

std::string RightStr(std::string_view text, size_t n) {
    return std::string(n >= text.size() ? text : text.substr(text.size() - n));
}

std::string DropRight(std::string_view text, size_t n) {
    return n >= text.size() ? std::string() : std::string(text.substr(0, text.size() - n));
}

std::string Trim(std::string_view text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlankOrControl(text[first])) {
        ++first;
    }
    // Stopping at first means an all-blank text gives "" without the two ends crossing.
    while (last > first && IsBlankOrControl(text[last - 1])) {
        --last;
    }
    return std::string(text.substr(first, last - first));
}

std::string ReplaceText(std::string_view search, std::string_view replacement, std::string_view text) {
    if (search.empty()) {
        return std::string(text);
    }
    std::string result;
    result.reserve(text.size());
    size_t from = 0;
    // Each search resumes after the previous hit, so matches never overlap: replacing "aa" by "b"
    // in "aaa" gives "ba".
    for (size_t hit = text.find(search); hit != std::string_view::npos; hit = text.find(search, from)) {
        result.append(text.substr(from, hit - from));
        result.append(replacement);
        from = hit + search.size();
    }
    result.append(text.substr(from));
    return result;
}

ByteSet MakeByteSet(std::string_view bytes) {
    ByteSet set;
    for (char c : bytes) {
        set.set(static_cast<unsigned char>(c));
    }
    return set;
}

std::string FilterChars(std::string_view text, const ByteSet& allowed, bool upperCase, bool collapse,
                        std::string_view replacement) {
    std::string result;
    result.reserve(text.size());
    bool inRejectedRun = false;
    for (char c : text) {
        if (upperCase) {
            c = AsciiUpper(c);
        }
        if (allowed.test(static_cast<unsigned char>(c))) {
            result.push_back(c);
            inRejectedRun = false;
        } else {
            // Example with allowed "ab" and replacement "_": "a##b" gives "a_b" with collapse and
            // "a__b" without.
            if (!(collapse && inRejectedRun)) {
                result.append(replacement);
            }
            inRejectedRun = true;
        }
    }
    return result;
}

std::string FilterCharsStr(std::string_view text, std::string_view allowed, bool upperCase, bool collapse,
                           std::string_view replacement) {
    return FilterChars(text, MakeByteSet(allowed), upperCase, collapse, replacement);
}

std::string TrimChars(std::string_view text, std::string_view chars, size_t minLength, TrimMode mode) {
    const ByteSet strip = MakeByteSet(chars);
    auto stripped = [&](char c) { return strip.test(static_cast<unsigned char>(c)); };
    size_t first = 0;
    size_t last = text.size();
    if (mode != TrimMode::Leading) {
        // The length test keeps last - first from going below minLength, so the subtraction never
        // wraps. Example: "x000" with chars "0" and minLength 2 gives "x0".
        while (last - first > minLength && stripped(text[last - 1])) {
            --last;
        }
    }
    if (mode != TrimMode::Trailing) {
        // The leading end runs after the trailing one and shares the same minLength. Example:
        // "00x00" with chars "0", minLength 3 and Both loses its two trailing zeros, leaving
        // "00x".
        while (last - first > minLength && stripped(text[first])) {
            ++first;
        }
    }
    return std::string(text.substr(first, last - first));
}

}  // namespace ketl
