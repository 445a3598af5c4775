// Hex text, random bytes and text, string destruction and the platform error.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "storage/crypto_service.h"

namespace ketl {
namespace {

TEST(CryptoHex, EncodeAndLenientDecode) {
    EXPECT_EQ(HexEncode(std::string("\x00\x0f\xf0\xff\xab", 5)), "000FF0FFAB");
    EXPECT_EQ(HexEncode(""), "");
    const struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"ab cd", "\xab\xcd"},
        {"ABCD", "\xab\xcd"},
        {"xyz", ""},
        {"", ""},
        {"ABC", std::string("\xab\x0c", 2)},  // a lone last digit is a byte of its own
        {"0-0:f g", std::string("\x00\x0f", 2)},
        {"\xc3\xa9" "1", "\x01"},  // bytes above 127 are no digits
    };
    for (const auto& c : cases) EXPECT_EQ(HexDecode(c.text), c.bytes) << '"' << c.text << '"';
}

TEST(CryptoRandom, BytesHaveTheCountAndDiffer) {
    EXPECT_EQ(RandomBytes(0), "");
    const std::string a = RandomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, RandomBytes(32));
}

TEST(CryptoRandom, TextUsesOnlyAllowedBytes) {
    const struct {
        const char* name;
        std::string allowed;
        size_t length;
    } cases[] = {
        {"digits", "0123456789", 200},
        {"one byte", "Q", 20},
        {"high bytes", "\x80\xff", 200},  // must not be taken for negative chars
        {"NUL allowed", std::string("\0a", 2), 100},
    };
    for (const auto& c : cases) {
        const std::string text = RandomText(c.length, c.allowed);
        ASSERT_EQ(text.size(), c.length) << c.name;
        std::set<char> seen(text.begin(), text.end());
        for (char ch : seen) EXPECT_NE(c.allowed.find(ch), std::string::npos) << c.name;
        // Every allowed byte turns up in a long enough text (200 draws of 10 values miss one
        // with odds around 1e-8).
        if (c.allowed.size() <= 10) {
            EXPECT_EQ(seen.size(), c.allowed.size()) << c.name;
        }
    }
    EXPECT_EQ(RandomText(0, ""), "");
    EXPECT_THROW(RandomText(5, ""), std::invalid_argument);
}

// The destroyed string keeps its buffer; what is left in it must not be the secret.
TEST(CryptoWipe, BurnAndWipeOverwriteTheBuffer) {
    const std::string secret = "a secret of more than fifteen bytes, kept on the heap";
    {
        std::string s = secret;
        const char* buffer = s.data();
        BurnString(s, 1);
        EXPECT_TRUE(s.empty());
        ASSERT_EQ(s.data(), buffer);
        EXPECT_EQ(std::string(buffer, secret.size()), std::string(secret.size(), '\0')) << "burn ends with zeros";
    }
    {
        std::string s = secret;
        const char* buffer = s.data();
        WipeString(s, 3);
        EXPECT_TRUE(s.empty());
        ASSERT_EQ(s.data(), buffer);
        const std::string left(buffer, secret.size());
        size_t same = 0;
        for (size_t i = 0; i < left.size(); ++i) same += left[i] == secret[i];
        EXPECT_LT(same, 8u) << "wipe left the secret in place";
    }
    std::string empty;
    BurnString(empty, 2);
    WipeString(empty, 3);
    EXPECT_TRUE(empty.empty());
}

TEST(CryptoRandom, FillRandomChangesMemory) {
    unsigned char buffer[64] = {};
    FillRandom(buffer, sizeof buffer);
    int zeros = 0;
    for (unsigned char b : buffer) zeros += b == 0;
    EXPECT_LT(zeros, 10);
    FillRandom(nullptr, 0);
}

TEST(PlatformError, Messages) {
    EXPECT_STREQ(EPlatformError(ENOENT).what(), "System Error.  Code: 2.\r\nNo such file or directory");
    EXPECT_EQ(EPlatformError(ENOENT).Code(), 2);
    EXPECT_STREQ(EPlatformError(5, "Access is denied.").what(), "System Error.  Code: 5.\r\nAccess is denied.");
    EXPECT_STREQ(EPlatformError().what(), "A call to an OS function failed");
    EXPECT_EQ(EPlatformError().Code(), 0);
}

}  // namespace
}  // namespace ketl
