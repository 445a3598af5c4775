/*
 * Converts text to and from form-style URL escaping and splits a query string into decoded
 * parameters. UrlDecode and ParseQuery both decode through DecodeEscape, so they read "+" and
 * "%xx" the same way. ParseQuery adds only the split at "&".
 */
#include "support/url_utils.h"
#include "support/text_utils.h"

namespace ketl {

namespace {


bool IsUrlSafe(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
           c == '_' || c == '~';
}

// Decodes the escape at text[i] ("+" or "%xx") into out; returns the bytes consumed, 0 when
// text[i] starts no escape.
size_t DecodeEscape(std::string_view text, size_t i, std::string& out) {
    if (text[i] == '+') {
        out.push_back(' ');
        return 1;
    }
    // A "%" needs two more bytes and both must be hex; "%4" at the end or "%zz" returns 0, and the
    // caller copies the "%" as it is.
    if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
        HexDigitValue(text[i + 2]) >= 0) {
        out.push_back(static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2])));
        return 3;
    }
    return 0;
}

}  // namespace

std::string UrlEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size() * 3);
    for (char c : text) {
        if (c == ' ') {
            result.push_back('+');
        } else if (IsUrlSafe(c)) {
            result.push_back(c);
        } else {
            // The cast keeps bytes above 127 non-negative, so byte 0xC3 picks kHex[12] and kHex[3]
            // and is written as "%C3".
            const auto byte = static_cast<unsigned char>(c);
            result.push_back('%');
            result.push_back(kHex[byte >> 4]);
            result.push_back(kHex[byte & 0x0F]);
        }
    }
    return result;
}

std::string UrlDecode(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t used = DecodeEscape(text, i, result);
        if (used == 0) {
            result.push_back(text[i]);
        }
        i += used == 0 ? 1 : used;
    }
    return result;
}

std::vector<std::string> ParseQuery(std::string_view query) {
    // Starts with one empty entry, so a query without "&", even an empty one, still yields a line;
    // a trailing "&" adds an empty last line.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < query.size();) {
        // The "&" test comes before decoding, so "%26" becomes a literal "&" inside a parameter
        // and does not split it; "a=1&b=%41+c" gives "a=1" and "b=A c".
        if (query[i] == '&') {
            lines.emplace_back();
            ++i;
            continue;
        }
        const size_t used = DecodeEscape(query, i, lines.back());
        if (used == 0) {
            lines.back().push_back(query[i]);
        }
        i += used == 0 ? 1 : used;
    }
    return lines;
}

}  // namespace ketl
