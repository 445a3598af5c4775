// Field extraction: GetField, TextBefore, TextAfter.
#include "support/text_utils.h"

namespace ketl {

namespace {

// Removes a pair of enclosing quotes and turns every doubled quote into one.
std::string Unquote(std::string_view field, char quote) {
    if (field.size() >= 2 && field.front() == quote && field.back() == quote) {
        field = field.substr(1, field.size() - 2);
    }
    std::string result;
    result.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        result.push_back(field[i]);
        if (field[i] == quote && i + 1 < field.size() && field[i + 1] == quote) {
            ++i;
        }
    }
    return result;
}

// Position of the n-th delimiter in text; a quote byte toggles a stretch where delimiters do
// not count. npos when there are fewer.
size_t NthDelimiter(std::string_view text, char delimiter, int n, char quote) {
    bool quoted = false;
    int seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (quote != 0 && text[i] == quote) {
            quoted = !quoted;
        } else if (!quoted && text[i] == delimiter && ++seen == n) {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::string GetField(std::string_view text, char delimiter, int n, std::string_view defaultText, char quote) {
    if (n < 1) {
        return std::string(defaultText);
    }
    int field = 0;
    size_t fieldStart = 0;
    bool quoted = false;
    size_t quoteRun = 0;  // quote bytes in a row inside the current quoted stretch
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool atEnd = i == text.size();
        if (!atEnd && quote != 0 && text[i] == quote) {
            if (!quoted) {
                quoted = true;
                quoteRun = 0;
                continue;
            }
            ++quoteRun;
            const bool closes = i + 1 == text.size() || text[i + 1] == delimiter;
            if (closes && quoteRun % 2 == 1) {
                quoted = false;
            }
            continue;
        }
        quoteRun = 0;
        // The end always closes the last field, even inside an unterminated quoted stretch.
        if (atEnd || (!quoted && text[i] == delimiter)) {
            if (++field == n) {
                const std::string_view found = text.substr(fieldStart, i - fieldStart);
                return quote != 0 ? Unquote(found, quote) : std::string(found);
            }
            fieldStart = i + 1;
        }
    }
    return std::string(defaultText);
}

std::string TextBefore(std::string_view text, char delimiter, int n, char quote) {
    const std::string padded = Trim(text) + delimiter;
    const size_t at = n < 1 ? std::string::npos : NthDelimiter(padded, delimiter, n, quote);
    return at == std::string::npos ? std::string() : padded.substr(0, at);
}

std::string TextAfter(std::string_view text, char delimiter, int n, char quote) {
    const std::string padded = Trim(text) + delimiter;
    const size_t at = n < 1 ? std::string::npos : NthDelimiter(padded, delimiter, n, quote);
    if (at == std::string::npos || at + 1 >= padded.size()) {
        return {};
    }
    return padded.substr(at + 1, padded.size() - at - 2);
}

}  // namespace ketl
