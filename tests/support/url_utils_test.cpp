/*
 * Checks UrlEncode, UrlDecode and ParseQuery. Encoding keeps letters, digits and . _ ~, writes a
 * blank as +, and escapes every other byte, hyphen included, as % and two upper-case hex digits.
 * Decoding accepts either case, turns + into a blank, leaves a broken escape as it stands and runs
 * only once, so %2541 becomes %41.
 */
#include "support/url_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ketl {
namespace {

using namespace std::string_literals;

struct TextCase {
    const char* name;
    std::string text, expected;
};

TEST(UrlEncodeTest, SafeSetBlankAndEscapes) {
    const TextCase cases[] = {
        {"hyphen is escaped, blank is plus", "a b-c", "a+b%2Dc"},
        {"safe punctuation is kept", "A.z_0~", "A.z_0~"},
        {"reserved bytes", "=&%+/?:@", "%3D%26%25%2B%2F%3F%3A%40"},
        {"bytes above 0x7F", "\xC3\xA9", "%C3%A9"},
        {"zero and control bytes", "\0\n"s, "%00%0A"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlEncode(c.text), c.expected) << c.name;
    }
}

TEST(UrlDecodeTest, EscapesPlusAndBrokenEscapes) {
    const TextCase cases[] = {
        {"either case, bad escape, plus", "%4a%4A%zz+", "JJ%zz "},
        {"lone percent at the end", "100%", "100%"},
        {"one digit at the end", "%4", "%4"},
        {"one digit then a non-digit", "%4g", "%4g"},
        {"escaped percent is not decoded again", "%2541", "%41"},
        {"escaped plus stays a plus", "%2B", "+"},
        {"zero byte", "a%00b", "a\0b"s},
        {"multi-byte character", "%C3%a9", "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlDecode(c.text), c.expected) << c.name;
    }
}

// Every byte value from 0 to 255 must survive encoding then decoding.
TEST(UrlDecodeTest, UndoesEncodeForEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(UrlDecode(UrlEncode(all)), all);
}

// Splitting on & happens before decoding, so an escaped %26 stays inside its value. n ampersands
// give n+1 lines, and an empty query gives one empty line.
TEST(ParseQueryTest, OneLinePerParameter) {
    struct Case {
        const char* name;
        std::string query;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"decoded values", "secret=AB%43&issuer=x+y", {"secret=ABC", "issuer=x y"}},
        {"empty query gives one empty line", "", {""}},
        {"empty parameters count", "a&&b", {"a", "", "b"}},
        {"lone ampersand", "&", {"", ""}},
        {"escaped ampersand does not split", "x=%26y", {"x=&y"}},
        {"escaped equals sign in the value", "label=a%3Db", {"label=a=b"}},
        {"broken escape is kept", "v=%G1%", {"v=%G1%"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseQuery(c.query), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace ketl
