/*
 * Checks the error helpers: ErrorCodeText turns a code into a message followed by the code's
 * 32-bit value in hex, ErrorCodeName gives a symbolic name or an "Unknown Error" fallback,
 * LastErrorText reads an error slot kept per thread, and TidyPlatformMessage trims a raw system
 * message. Most tests are tables of cases, each fed through one helper with the case name added to
 * any failure message.
 */
#include "net/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <regex>
#include <string>
#include <thread>

#include "net/inet_errors.h"
#include "platform/last_error.h"

namespace ketl {
namespace {

// The cases sit on range edges: the transport codes here run from 12001 to 12156 and 12157 already
// falls out, errno codes take the C library's text, and 32000 and above get no text. The hex is
// the code's magnitude, so 12001 prints as 0x00002EE1 and -kInetTimeout prints the same text as
// kInetTimeout.
TEST(ErrorCodeTextTest, TextsByRange) {
    struct Case {
        const char* name;
        int32_t code;
        std::string expected;
    };
    const Case cases[] = {
        {"transport code from our table", kInetCannotConnect,
         "A connection to the server could not be established (0x00002EFD)"},
        {"first transport code", 12001, "No more connection handles could be created (0x00002EE1)"},
        {"last transport code", 12156, "The redirect could not be followed (0x00002F7C)"},
        {"transport code without a message", 12035, "WinInet Error 12035 (0x00002F03)"},
        {"transport code, negative", -kInetTimeout, "The operation timed out (0x00002EE2)"},
        {"just past the transport range", 12157, "Unknown Error 12157 (0x00002F7D)"},
        {"errno code", EACCES, "Permission denied (0x0000000D)"},
        {"errno code, negative", -ENOENT, "No such file or directory (0x00000002)"},
        {"no error", 0, "Success (0x00000000)"},
        {"hole in the errno numbers", 41, "Unknown Error 41 (0x00000029)"},
        {"extended-network-error code is plain here", 1208, "Unknown Error 1208 (0x000004B8)"},
        {"last code with a system text", 31999, "Unknown Error 31999 (0x00007CFF)"},
        {"32000 and above have no text", 32000, "Unknown Error 32000 (0x00007D00)"},
        {"largest code", INT32_MAX, "Unknown Error 2147483647 (0x7FFFFFFF)"},
        {"most negative code", INT32_MIN, "Unknown Error 2147483648 (0x80000000)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorCodeText(c.code), c.expected) << c.name;
    }
}

TEST(ErrorCodeTextTest, EveryTextIsOneLineWithTheHexSuffix) {
    // One line of text with no control bytes, then a blank, "(0x", eight upper-case hex digits and
    // ")" at the very end.
    const std::regex shape(R"(^[^\x00-\x1f]+ \(0x[0-9A-F]{8}\)$)");
    auto check = [&](int32_t code) {
        const std::string text = ErrorCodeText(code);
        EXPECT_TRUE(std::regex_match(text, shape)) << code << ": " << text;
        // The sign never changes the text, which is why negative codes need no cases of their own
        // in this sweep.
        EXPECT_EQ(ErrorCodeText(-code), text) << code;
    };
    // 0 to 33000 crosses every range edge above, including the 32000 cut-off.
    for (int32_t code = 0; code <= 33000; ++code) {
        check(code);
    }
    // INT32_MAX is checked on its own, and its negation still fits in int32_t.
    check(INT32_MAX);
}

TEST(ErrorCodeNameTest, NamesByFamily) {
    struct Case {
        const char* name;
        int32_t code;
        std::string expected;
    };
    const Case cases[] = {
        {"errno name", EACCES, "EACCES"},
        {"negative errno", -ENOENT, "ENOENT"},
        {"transport name", kInetTimeout, "INET_TIMEOUT"},
        {"transport code without an entry", 12035, "Unknown Error 12035"},
        {"unknown errno", 41, "Unknown Error 41"},
        {"zero has no symbol", 0, "Unknown Error 0"},
        {"large code", 40000, "Unknown Error 40000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorCodeName(c.code), c.expected) << c.name;
    }
}

// The errno family: every code the C library has a message for also has a name, so no text
// ever falls back to "Unknown Error" for a code the system knows.
TEST(ErrorCodeNameTest, EveryErrnoWithAMessageHasAName) {
    // rfind with position 0 is a prefix test, so each flag is true when the result does not start
    // with "Unknown Error ".
    for (int32_t code = 1; code < 4096; ++code) {
        const bool hasMessage = ErrorCodeText(code).rfind("Unknown Error ", 0) != 0;
        const bool hasName = ErrorCodeName(code).rfind("Unknown Error ", 0) != 0;
        EXPECT_EQ(hasMessage, hasName) << code << ": " << ErrorCodeText(code);
    }
}

TEST(LastErrorTextTest, ReadsTheCallingThreadsSlot) {
    // The main thread and the worker set different codes; each must read back only its own.
    SetLastOsError(kInetNameNotResolved);
    std::string workerText;
    std::thread worker([&] {
        SetLastOsError(EACCES);
        workerText = LastErrorText();
    });
    worker.join();
    EXPECT_EQ(workerText, "Permission denied (0x0000000D)");
    EXPECT_EQ(LastErrorText(), "The server name could not be resolved (0x00002EE7)");
}

// With oneLine, a CR LF pair becomes one blank and runs of tabs collapse to one; trailing dots,
// blanks and controls are cut in both modes. A leading line break survives as a blank because only
// the end is trimmed.
TEST(TidyPlatformMessageTest, TrailingAndInnerControls) {
    struct Case {
        const char* name;
        std::string raw;
        bool oneLine;
        std::string expected;
    };
    const Case cases[] = {
        {"two lines become one", "Line one.\r\nLine two.\r\n", true, "Line one. Line two"},
        {"tabs inside collapse", "a\t\tb", true, "a b"},
        {"trailing dots, blanks and controls", "Done. . \t.\r\n", true, "Done"},
        {"inner controls kept without oneLine", "a\r\nb.", false, "a\r\nb"},
        {"nothing but dots", "...", true, ""},
        {"leading line break becomes a blank", "\r\nx", true, " x"},
        {"high bytes are text", "caf\xC3\xA9.", true, "caf\xC3\xA9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TidyPlatformMessage(c.raw, c.oneLine), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace ketl
