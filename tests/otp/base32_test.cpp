#include <gtest/gtest.h>

#include <string>

#include "otp/base32.h"

namespace ketl {
namespace {

struct EncodeCase {
    std::string bytes;
    int groupSize;
    const char* text;
};

// RFC 4648 section 10 vectors without their padding, plain and in groups.
TEST(Base32, Encode) {
    const EncodeCase cases[] = {
        {"", 0, ""},
        {"", 4, ""},
        {"f", 0, "MY"},
        {"fo", 0, "MZXQ"},
        {"foo", 0, "MZXW6"},
        {"foob", 0, "MZXW6YQ"},
        {"fooba", 0, "MZXW6YTB"},
        {"foobar", 0, "MZXW6YTBOI"},
        {std::string(1, '\0'), 0, "AA"},
        {"fooba", 4, "MZXW 6YTB "},      // the eighth digit is followed by a space
        {"foobar", 4, "MZXW 6YTB OI"},   // the final digit never is
        {"foobar", -3, "MZXW6YTBOI"},
        {"foobar", 1, "M Z X W 6 Y T B O I"},
        {"0123456789", 4, "GAYT EMZU GU3D OOBZ "},  // 10 bytes: 16 digits, four spaces
        {"\xff\xff\xff\xff\xff", 0, "77777777"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base32Encode(c.bytes, c.groupSize), c.text) << '"' << c.bytes << "\" group " << c.groupSize;
    }
}

struct DecodeCase {
    const char* text;
    std::string bytes;
};

TEST(Base32, DecodeIsLenient) {
    const DecodeCase cases[] = {
        {"", ""},
        {"MY", "f"},
        {"MZXQ", "fo"},
        {"MZXW6", "foo"},
        {"MZXW6YQ", "foob"},
        {"MZXW6YTB", "fooba"},
        {"MZXW6YTBOI", "foobar"},
        {"mzxw 6ytb oi", "foobar"},
        {"MZXW6YTBOI======", "foobar"},
        {"MZ0XW-6YTBOI", "foobar"},
        {"MZ1X8W9\t6YTB\xc3\xa9OI\n", "foobar"},  // 0 1 8 9, control and high bytes are skipped
        {"MZXW6YTBO", "fooba"},    // five bits left over are dropped...
        {"MZXW6YTBP", "fooba"},    // ...even when they are not zero
        {"M", ""},
        {"77777777", "\xff\xff\xff\xff\xff"},
        {"====", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Base32Decode(c.text), c.bytes) << '"' << c.text << '"';
}

TEST(Base32, RoundTripKeepsBytesButNotOddTexts) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    for (size_t n = 0; n <= all.size(); n += 7) {
        const std::string bytes = all.substr(0, n);
        EXPECT_EQ(Base32Decode(Base32Encode(bytes, 0)), bytes) << n << " bytes";
        EXPECT_EQ(Base32Decode(Base32Encode(bytes, 4)), bytes) << n << " bytes, grouped";
    }
    // Nine digits keep only 40 bits; the last digit comes back rebuilt with zero bits below.
    EXPECT_EQ(Base32Encode(Base32Decode("MZXW6YTBP"), 0), "MZXW6YTB");
    EXPECT_EQ(Base32Encode(Base32Decode("MZXW6YR"), 0), "MZXW6YQ");
}

}  // namespace
}  // namespace ketl
