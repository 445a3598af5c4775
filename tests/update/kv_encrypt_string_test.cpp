/*
 * Tests TKvEncryptString and the ScrambleValue and UnscrambleValue helpers that mark scrambled
 * values with an "Encr:" prefix. TKvEncryptString scrambles only the bytes inside the LoChar to
 * HiChar range, using a key-derived permutation (Alphabet) plus a running offset set by Shift.
 * Scramble and Unscramble build a fresh object per call and set the text last, because a later
 * shift change does not rescramble text already held. Round trips over every byte check that
 * out-of-range bytes pass through and in-range bytes stay in range.
 */
#include "support/kv_encrypt_string.h"

#include <gtest/gtest.h>

#include <string>

namespace ketl {
namespace {

std::string Scramble(std::string_view text, uint8_t lo, uint8_t hi, int32_t key, uint32_t shift) {
    TKvEncryptString s;
    s.SetLoChar(lo);
    s.SetHiChar(hi);
    s.SetEncryptionKey(key);
    s.SetShift(shift);
    s.SetASCIIString(text);
    return s.EncryptedString();
}

std::string Unscramble(std::string_view text, uint8_t lo, uint8_t hi, int32_t key, uint32_t shift) {
    TKvEncryptString s;
    s.SetLoChar(lo);
    s.SetHiChar(hi);
    s.SetEncryptionKey(key);
    s.SetShift(shift);
    s.SetEncryptedString(text);
    return s.ASCIIString();
}

// Each of the 256 byte values appears twice, so every value is scrambled at two different
// positions of the running offset.
std::string EveryByteTwice() {
    std::string all;
    for (int round = 0; round < 2; ++round) {
        for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    }
    return all;
}

struct Setting {
    uint8_t lo;
    uint8_t hi;
    int32_t key;
    uint32_t shift;
};

class ScramblerRoundTrip : public ::testing::TestWithParam<Setting> {};

TEST_P(ScramblerRoundTrip, EveryByteComesBackAndOnlyTheRangeIsTouched) {
    const Setting p = GetParam();
    const std::string plain = EveryByteTwice();
    const std::string scrambled = Scramble(plain, p.lo, p.hi, p.key, p.shift);
    ASSERT_EQ(scrambled.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        const auto b = static_cast<unsigned char>(plain[i]);
        const auto c = static_cast<unsigned char>(scrambled[i]);
        // Bytes outside [lo, hi] must come out unchanged; bytes inside may change but never leave
        // the range.
        if (b < p.lo || b > p.hi) {
            EXPECT_EQ(c, b) << "byte " << int(b) << " outside the range";
        } else {
            EXPECT_TRUE(c >= p.lo && c <= p.hi) << "byte " << int(b) << " left the range";
        }
    }
    EXPECT_EQ(Unscramble(scrambled, p.lo, p.hi, p.key, p.shift), plain);
}

// The settings include key zero, negative keys, the full byte range, a one-byte range and a
// two-byte range; tests are named case0, case1 and so on by index.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ScramblerRoundTrip,
    ::testing::Values(Setting{32, 126, 0, 0}, Setting{32, 126, 1, 1}, Setting{32, 254, 482913, 7351},
                      Setting{0, 255, 123457, 32767}, Setting{0, 255, 8388607, 0xFFFFFFFFu},
                      Setting{65, 65, 99, 3}, Setting{200, 201, -5, 1}, Setting{1, 254, -77777, 40000}),
    [](const auto& param) { return "case" + std::to_string(param.index); });

TEST(ScramblerTest, KeyScheduleAndRunningOffsetGiveTheExpectedBytes) {
    TKvEncryptString s;
    s.SetLoChar('a');
    s.SetHiChar('e');
    s.SetEncryptionKey(2);
    // n = 2, 4, 6, 8, 10 picks positions 3, 1, 1, 1, 1 of the shrinking pool.
    EXPECT_EQ(s.Alphabet(), "cabde");
    // With shift 0 each in-range letter maps to the alphabet entry at its own position (a to c, b
    // to a, c to b), and 'z' lies outside a..e and is copied.
    s.SetASCIIString("abcdez");
    EXPECT_EQ(s.EncryptedString(), "cabdez");
    s.SetShift(1);
    // The offset runs 1, 2, 3, 4, 5 (= 0 mod 5), so one byte scrambles five ways.
    EXPECT_EQ(s.EncryptedString(), "cabdez") << "the shift is used only while transforming";
    // Setting the text again applies the shift: at offset k a letter at position i gives
    // Alphabet()[(i + k) mod 5], so 'b' (position 1) at offset 2 gives position 3, which is 'd'.
    s.SetASCIIString("abcdez");
    EXPECT_EQ(s.EncryptedString(), "adcbez");
    s.SetASCIIString("aaaaa");
    EXPECT_EQ(s.EncryptedString(), "abdec");
    EXPECT_EQ(Unscramble("abdec", 'a', 'e', 2, 1), "aaaaa");
}

TEST(ScramblerTest, TheOffsetAdvancesAfterBytesOutsideTheRange) {
    // The newline is copied but still uses up offset 2, so the second 'a' is scrambled with offset
    // 3 and becomes 'd'.
    EXPECT_EQ(Scramble("a\na", 'a', 'e', 2, 1), "a\nd");
}

TEST(ScramblerTest, KeyZeroWithShiftZeroChangesNothing) {
    const std::string text = "Hello, World! ~ 0123";
    EXPECT_EQ(Scramble(text, 32, 126, 0, 0), text);
}

// The range defaults to 32 to 126. After SetLocked(true) the key, range and shift setters are
// ignored, so the values from before locking remain and Shift stays at its default 0.
TEST(ScramblerTest, PropertiesFollowTheirRules) {
    TKvEncryptString s;
    EXPECT_EQ(s.LoChar(), 32);
    EXPECT_EQ(s.HiChar(), 126);
    s.SetEncryptionKey(-1234);
    EXPECT_EQ(s.EncryptionKey(), 1234) << "stored as its absolute value";
    s.SetLoChar(200);
    EXPECT_EQ(s.HiChar(), 200) << "LoChar above HiChar raises HiChar";
    s.SetASCIIString("\xc8x");
    EXPECT_EQ(s.EncryptedString(), "\xc8x") << "a one-byte range maps to itself";
    s.SetHiChar(10);
    EXPECT_EQ(s.LoChar(), 10) << "HiChar below LoChar lowers LoChar";

    s.SetLocked(true);
    s.SetEncryptionKey(5);
    s.SetLoChar(40);
    s.SetShift(9);
    EXPECT_EQ(s.EncryptionKey(), 1234);
    EXPECT_EQ(s.LoChar(), 10);
    EXPECT_EQ(s.Shift(), 0u);
}

TEST(ScramblerTest, AKeyChangeRescramblesTheHeldText) {
    TKvEncryptString s;
    s.SetASCIIString("password");
    // Changing the key while text is held scrambles that text again with the new key, unlike a
    // shift change.
    s.SetEncryptionKey(31337);
    EXPECT_NE(s.EncryptedString(), "password");
    EXPECT_EQ(Unscramble(s.EncryptedString(), 32, 126, 31337, 0), "password");
}

// ScrambleValue puts "Encr:" before the text scrambled over 32 to 254 with the given key and
// shift. An empty value stores only the prefix, and a value already starting with "Encr:"
// (case-sensitive) is kept as it is. UnscrambleValue removes the prefix and unscrambles the rest,
// and returns text without the prefix unchanged.
TEST(EncrConventionTest, PrefixMarksScrambledValues) {
    constexpr int32_t key = 482913;
    constexpr uint32_t shift = 7351;
    struct Case {
        const char* name;
        std::string assigned;
        std::string stored;  // "" = the prefix plus the scrambled text
        std::string used;
    };
    const Case cases[] = {
        {"plain value", "s3cret pass", "", "s3cret pass"},
        {"empty value", "", "Encr:", ""},
        {"already scrambled", "Encr:abc", "Encr:abc", Unscramble("abc", 32, 254, key, shift)},
        {"prefix in other case", "encr:abc", "", "encr:abc"},
        {"bytes outside the range", "a\x01\xff", "", "a\x01\xff"},
    };
    for (const Case& c : cases) {
        const std::string stored = ScrambleValue(c.assigned, key, shift);
        if (c.stored.empty()) {
            EXPECT_EQ(stored, "Encr:" + Scramble(c.assigned, 32, 254, key, shift)) << c.name;
            // substr(5) drops the five-character prefix; the scrambled body must differ from the
            // plain value.
            EXPECT_NE(stored.substr(5), c.assigned) << c.name;
        } else {
            EXPECT_EQ(stored, c.stored) << c.name;
        }
        EXPECT_EQ(UnscrambleValue(stored, key, shift), c.used) << c.name;
    }
    EXPECT_EQ(UnscrambleValue("no prefix", key, shift), "no prefix");
}

}  // namespace
}  // namespace ketl
