/*
 * Table-driven checks of the byte-string helpers: field splitting with optional quoting, text
 * before and after the n-th delimiter, prefix tests, substrings, trimming, replacement, byte
 * filtering, environment-reference expansion and a few small helpers. Each row carries a name that
 * is streamed on failure, so one loop covers many inputs. Positions and field numbers are 1-based,
 * and out-of-range requests give an empty string or the caller's default rather than failing.
 */
#include "support/text_utils.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace ketl {
namespace {

using namespace std::string_literals;

// One GetField row; a quote of 0 turns quoting off, so quote bytes are then ordinary text.
struct FieldCase {
    const char* name;
    std::string text;
    char delimiter;
    int n;
    char quote;
    std::string expected;
};

// Fields are 1-based and empty ones count, so "a//b" has three: a, empty, b. An n below 1 or past
// the last field returns the default. Inside a quoted stretch a doubled quote stands for one
// quote, and the stretch ends only at a quote followed by the delimiter or the end. Without such a
// close, the raw text, quotes included, runs to the end.
TEST(GetFieldTest, FieldsQuotesAndDefaults) {
    const FieldCase cases[] = {
        {"first of a//b", "a//b", '/', 1, 0, "a"},
        {"empty middle field counts", "a//b", '/', 2, 0, ""},
        {"third field", "a//b", '/', 3, 0, "b"},
        {"past the last field gives the default", "a//b", '/', 4, 0, "<default>"},
        {"n below one gives the default", "a//b", '/', 0, 0, "<default>"},
        {"empty text has one empty field", "", '/', 1, 0, ""},
        {"empty text has no second field", "", '/', 2, 0, "<default>"},
        {"trailing delimiter makes an empty last field", "a/", '/', 2, 0, ""},
        {"no quote byte: quotes are plain", "\"a b\" c", ' ', 1, 0, "\"a"},
        {"quoted word with blank and doubled quote", "\"my \"\"big\"\" app\" next", ' ', 1, '"',
         "my \"big\" app"},
        {"field after a quoted word", "\"my \"\"big\"\" app\" next", ' ', 2, '"', "next"},
        {"empty quoted field", "\"\" x", ' ', 1, '"', ""},
        {"field after an empty quoted field", "\"\" x", ' ', 2, '"', "x"},
        {"odd run of quotes closes the stretch", "\"say \"\"\" x", ' ', 1, '"', "say \""},
        {"even run of quotes stays literal", "\"a \"\" b\" c", ' ', 1, '"', "a \" b"},
        {"quote not followed by delimiter does not close", "\"a\"b c", ' ', 1, '"', "\"a\"b c"},
        {"unterminated quote runs to the end", "\"a b", ' ', 1, '"', "\"a b"},
        {"quote inside a word opens a stretch", "ab\"c d\" e", ' ', 2, '"', "e"},
        {"link handed over by a second start", "otpauth://totp/x?secret=AB \"extra arg\"", ' ', 1, '"',
         "otpauth://totp/x?secret=AB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetField(c.text, c.delimiter, c.n, "<default>", c.quote), c.expected) << c.name;
    }
    EXPECT_EQ(GetField("a", '/', 2), "") << "the default default is empty";
}

// Both functions trim the text and append one delimiter, so " x:1:2 " becomes "x:1:2:" with three
// delimiters. n=3 splits on the appended one, giving x:1:2 before and nothing after; n=4 finds
// none and gives empty on both sides. Only the n-th delimiter is consumed, so blanks after it stay
// in the after part.
TEST(TextBeforeAfterTest, TrimmedTextWithAppendedDelimiter) {
    struct Case {
        const char* name;
        std::string text;
        char delimiter;
        int n;
        char quote;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"first of several", " x:1:2 ", ':', 1, 0, "x", "1:2"},
        {"second of several", " x:1:2 ", ':', 2, 0, "x:1", "2"},
        {"the appended delimiter", " x:1:2 ", ':', 3, 0, "x:1:2", ""},
        {"more than there are", " x:1:2 ", ':', 4, 0, "", ""},
        {"no delimiter at all", "\tword\r\n", ':', 1, 0, "word", ""},
        {"empty text", "", ':', 1, 0, "", ""},
        {"quoted program path with blanks", "\"/opt/my app/auth\" otpauth://totp/a b", ' ', 1, '"',
         "\"/opt/my app/auth\"", "otpauth://totp/a b"},
        {"program path alone", "  /usr/bin/auth  ", ' ', 1, '"', "/usr/bin/auth", ""},
        {"blanks after the first word are kept", "prog   arg", ' ', 1, 0, "prog", "  arg"},
        {"unterminated quote hides every delimiter", "\"a b", ' ', 1, '"', "", ""},
    };
    for (const auto& c : cases) {
        // An unterminated quote hides even the appended delimiter, so both halves come back empty.
        EXPECT_EQ(TextBefore(c.text, c.delimiter, c.n, c.quote), c.before) << c.name;
        EXPECT_EQ(TextAfter(c.text, c.delimiter, c.n, c.quote), c.after) << c.name;
    }
}

// Case-insensitive matching folds only ASCII letters. \xC3\x89 and \xC3\xA9 differ by 0x20 in
// their second byte, but since neither byte is a letter they do not match.
TEST(StartsWithTest, CaseAndRest) {
    struct Case {
        const char* name;
        std::string text;
        std::string prefix;
        bool caseSensitive;
        bool expected;
        std::string rest;  // when expected
    };
    const Case cases[] = {
        {"case-sensitive mismatch", "Encr:abc", "encr:", true, false, ""},
        {"case-sensitive match", "encr:abc", "encr:", true, true, "abc"},
        {"case-insensitive match", "Encr:abc", "encr:", false, true, "abc"},
        {"prefix longer than text", "enc", "encr:", false, false, ""},
        {"empty prefix", "abc", "", true, true, "abc"},
        {"whole text", "abc", "ABC", false, true, ""},
        {"non-ASCII bytes compare exactly", "\xC3\xA9t\xC3\xA9", "\xC3\x89", false, false, ""},
    };
    for (const auto& c : cases) {
        // rest starts as a marker so the test can tell that a failed match leaves it unchanged.
        std::string rest = "untouched";
        EXPECT_EQ(StartsWith(c.text, c.prefix, c.caseSensitive, &rest), c.expected) << c.name;
        EXPECT_EQ(rest, c.expected ? c.rest : "untouched") << c.name;
        // The overload without rest must give the same answer for every row.
        EXPECT_EQ(StartsWith(c.text, c.prefix, c.caseSensitive), c.expected) << c.name << " (no rest)";
    }
}

// CopyFrom takes a 1-based start and treats 0 like 1; a start past the end gives empty. RightStr
// clamps an oversized count to the whole text, and DropRight clamps it to empty.
TEST(SubstringTest, PositionsAndCounts) {
    EXPECT_EQ(CopyFrom("hello", 1), "hello");
    EXPECT_EQ(CopyFrom("hello", 3), "llo");
    EXPECT_EQ(CopyFrom("hello", 5), "o");
    EXPECT_EQ(CopyFrom("hello", 6), "");
    EXPECT_EQ(CopyFrom("hello", 0), "hello");
    EXPECT_EQ(RightStr("hello", 2), "lo");
    EXPECT_EQ(RightStr("hello", 9), "hello");
    EXPECT_EQ(RightStr("hello", 0), "");
    EXPECT_EQ(DropRight("hello", 2), "hel");
    EXPECT_EQ(DropRight("hello", 5), "");
    EXPECT_EQ(DropRight("hello", 9), "");
}

// Trim strips only bytes up to 0x20 at both ends; DEL (0x7F) and every byte above it count as
// text.
TEST(TrimTest, BlanksAndControlsOnly) {
    EXPECT_EQ(Trim("\t a b \r\n"), "a b");
    EXPECT_EQ(Trim(" \x01\x1f "), "");
    EXPECT_EQ(Trim("\xC3\xA9 "), "\xC3\xA9") << "bytes above 0x7F are text, not controls";
    EXPECT_EQ(Trim("x\x7f"), "x\x7f");
    EXPECT_EQ(Trim(""), "");
}

// Matches are taken left to right without overlap, and the replacement is never searched again. So
// "aaa" with aa→b gives "ba", and a→aa on "aa" gives four a's instead of looping. An empty search
// returns the text as it is.
TEST(ReplaceTextTest, PlainReplacement) {
    struct Case {
        const char* name;
        std::string search, replacement, text, expected;
    };
    const Case cases[] = {
        {"every occurrence", "ab", "X", "abcab", "XcX"},
        {"non-overlapping, left to right", "aa", "b", "aaa", "ba"},
        {"replacement holds the search text", "a", "aa", "aa", "aaaa"},
        {"empty search changes nothing", "", "X", "abc", "abc"},
        {"removal", "-", "", "a-b-c", "abc"},
        {"case matters", "A", "x", "aA", "ax"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplaceText(c.search, c.replacement, c.text), c.expected) << c.name;
    }
}

// Each byte not in the allowed list is replaced. With collapse, a run of rejected bytes yields one
// replacement, and an empty replacement deletes them. Upper-casing happens before the test, so
// lower-case letters pass an upper-case list only with that flag.
TEST(FilterCharsTest, ReplaceCollapseAndUpperCase) {
    struct Case {
        const char* name;
        std::string text, allowed;
        bool upper, collapse;
        std::string replacement, expected;
    };
    const Case cases[] = {
        {"each rejected byte replaced", "a-b--c", "abc", false, false, "_", "a_b__c"},
        {"runs collapse to one", "a-b--c", "abc", false, true, "_", "a_b_c"},
        {"empty replacement removes", "a-b--c", "abc", false, true, "", "abc"},
        {"upper case before the test", "a-b", "ABC", true, false, "_", "A_B"},
        {"lower case rejected without the flag", "a-b", "ABC", false, false, "", ""},
        {"leading and trailing runs", "--ab--", "ab", false, true, "+", "+ab+"},
        {"high bytes", "\xFFz\xFE", "\xFF", false, false, ".", "\xFF.."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FilterCharsStr(c.text, c.allowed, c.upper, c.collapse, c.replacement), c.expected) << c.name;
        // The ByteSet overload must agree with the string overload on every row.
        EXPECT_EQ(FilterChars(c.text, MakeByteSet(c.allowed), c.upper, c.collapse, c.replacement), c.expected)
            << c.name << " (set)";
    }
}

// Trimming stops once the length reaches minLength, and with Both the trailing end goes first.
// "..a.." with minimum 2 first trims to "..a" (3 bytes), then loses one leading dot to give ".a";
// trimming the leading end first would have given "a.".
TEST(TrimCharsTest, ModesAndMinimumLength) {
    struct Case {
        const char* name;
        std::string text, chars;
        size_t minLength;
        TrimMode mode;
        std::string expected;
    };
    const Case cases[] = {
        {"trailing bytes from the list", "1.2.0.0", ".0", 0, TrimMode::Trailing, "1.2"},
        {"stops at the minimum length", "1.2.0.0", ".0", 5, TrimMode::Trailing, "1.2.0"},
        {"minimum above the length", "a..", ".", 9, TrimMode::Trailing, "a.."},
        {"everything may go", "...", ".", 0, TrimMode::Trailing, ""},
        {"leading only", "..a..", ".", 0, TrimMode::Leading, "a.."},
        {"both ends", "..a..", ".", 0, TrimMode::Both, "a"},
        {"both ends with a minimum, trailing first", "..a..", ".", 2, TrimMode::Both, ".a"},
        {"empty list", "a..", "", 0, TrimMode::Trailing, "a.."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimChars(c.text, c.chars, c.minLength, c.mode), c.expected) << c.name;
    }
    EXPECT_EQ(TrimChars("path//", "/"), "path") << "trailing with no minimum by default";
}

// References are $NAME or ${NAME}, where a name holds letters, digits and underscores but cannot
// start with a digit. The name is read as far as it goes, so $HOMEx looks up HOMEx. Unknown names,
// unclosed or empty braces and a lone dollar are copied unchanged, and the text is cut at the
// first zero byte.
TEST(ExpandEnvTextTest, ReferenceForms) {
    const std::map<std::string, std::string> env = {{"HOME", "/home/u"}, {"A_1", "one"}, {"EMPTY", ""}};
    // Returns nullopt for a missing name, which the expansion keeps as literal text, unlike a set
    // but empty value such as EMPTY.
    const EnvLookup lookup = [&](const std::string& name) -> std::optional<std::string> {
        const auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    struct Case {
        const char* name;
        std::string text, expected;
    };
    const Case cases[] = {
        {"plain reference", "$HOME/x", "/home/u/x"},
        {"braced reference", "${HOME}x", "/home/ux"},
        {"name runs as far as it can", "$HOMEx", "$HOMEx"},
        {"unset variable stays", "a $NOPE b ${NOPE}", "a $NOPE b ${NOPE}"},
        {"empty value", "[$EMPTY]", "[]"},
        {"digits and underscore in names", "$A_1.", "one."},
        {"name cannot start with a digit", "$1A", "$1A"},
        {"lone dollar", "cost: 5$", "cost: 5$"},
        {"dollar before a reference", "$$HOME", "$/home/u"},
        {"unclosed brace", "${HOME", "${HOME"},
        {"empty braces", "${}", "${}"},
        {"percent form is not ours", "%HOME%", "%HOME%"},
        {"cut at the first zero byte", "a\0$HOME"s, "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExpandEnvText(c.text, lookup), c.expected) << c.name;
    }
}

// The overload without a lookup reads the process environment. unsetenv makes sure the second name
// is absent whatever the runner inherited.
TEST(ExpandEnvTextTest, ReadsTheProcessEnvironment) {
    ASSERT_EQ(setenv("KETL_TEST_EXPAND", "value", 1), 0);
    ASSERT_EQ(unsetenv("KETL_TEST_UNSET"), 0);
    EXPECT_EQ(ExpandEnvText("<${KETL_TEST_EXPAND}|$KETL_TEST_UNSET>"), "<value|$KETL_TEST_UNSET>");
    // Removes the variable so later tests in the same process do not see it.
    unsetenv("KETL_TEST_EXPAND");
}

// IfThen returns its second argument when the condition holds and its third otherwise.
TEST(NullStrTest, IsTheMarker) {
    EXPECT_EQ(NullStr, "<NuLlStRVAl1>");
    EXPECT_EQ(IfThen(true, 1, 2), 1);
    EXPECT_EQ(IfThen<std::string>(false, "a", "b"), "b");
}

}  // namespace
}  // namespace ketl
