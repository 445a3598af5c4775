// Reading otpauth://totp/ links into a name and a secret, the refusal of links that ask for
// codes this program cannot make, and writing links back.
#include <gtest/gtest.h>

#include <string>

#include "sites/otpauth_uri.h"

namespace ketl {
namespace {

// Names each status so that a failed comparison prints readable text; "?" covers a value outside
// the three enumerators.
const char* StatusName(OtpauthStatus status) {
    switch (status) {
        case OtpauthStatus::NotALink: return "NotALink";
        case OtpauthStatus::Read: return "Read";
        case OtpauthStatus::Refused: return "Refused";
    }
    return "?";
}

// The name is the label plus " (issuer)", except when the issuer is blank or equals the whole
// label ignoring case. For example, "Bank:alice" with issuer Bank still gets " (Bank)", because
// only the whole label is compared.
TEST(ReadOtpauthUri, Links) {
    struct Case {
        const char* what;
        std::string text;
        OtpauthStatus status;
        std::string name;
        std::string secret;
    };
    const auto Read = OtpauthStatus::Read;
    const auto None = OtpauthStatus::NotALink;
    // Reading rules shown by the cases: the prefix is matched without regard to case but only at
    // the very start, and an hotp link is NotALink. Label and values are percent-decoded with + as
    // a space, malformed escapes are kept literally, and the result is trimmed. Parameter names
    // ignore case, and the first secret or issuer wins. The query starts at the first ?, so a
    // later ? stays in a value; without a ? the whole rest is the name.
    const Case cases[] = {
        {"plain", "otpauth://totp/Bank?secret=JBFHX9CSUMMI2IFV", Read, "Bank", "JBFHX9CSUMMI2IFV"},
        {"prefix in capitals", "OTPAUTH://TOTP/Bank?secret=JBSW", Read, "Bank", "JBSW"},
        {"prefix in mixed case", "OtpAuth://Totp/Bank?secret=JBSW", Read, "Bank", "JBSW"},
        {"counter-based link", "otpauth://hotp/Bank?secret=JBSW&counter=1", None, "", ""},
        {"other text", "Bank", None, "", ""},
        {"blank before the prefix", " otpauth://totp/Bank?secret=JBSW", None, "", ""},
        {"label with %20", "otpauth://totp/My%20Bank?secret=JBSW", Read, "My Bank", "JBSW"},
        {"label with +", "otpauth://totp/My+Bank?secret=JBSW", Read, "My Bank", "JBSW"},
        {"parameter names in capitals", "otpauth://totp/Bank:alice?SECRET=JBSW&ISSUER=Corp", Read,
         "Bank:alice (Corp)", "JBSW"},
        {"issuer beside an issuer:account label", "otpauth://totp/Bank:alice?secret=JBSW&issuer=Bank", Read,
         "Bank:alice (Bank)", "JBSW"},
        {"encoded colon stays whole", "otpauth://totp/Bank%3Aalice?secret=JBSW", Read, "Bank:alice", "JBSW"},
        {"issuer equal to the label but for case", "otpauth://totp/Bank?secret=JBSW&issuer=bank", Read, "Bank",
         "JBSW"},
        {"issuer of blanks", "otpauth://totp/Bank?secret=JBSW&issuer=+%20", Read, "Bank", "JBSW"},
        {"issuer trimmed", "otpauth://totp/Bank?issuer=%20Corp+&secret=JBSW", Read, "Bank (Corp)", "JBSW"},
        {"first issuer counts", "otpauth://totp/Bank?issuer=A&issuer=B&secret=JBSW", Read, "Bank (A)", "JBSW"},
        {"issuer holding a ?", "otpauth://totp/a?secret=JBSW&issuer=b?c", Read, "a (b?c)", "JBSW"},
        {"no ?: all of it is the name", "otpauth://totp/Bank%20secret=JBSW", Read, "Bank secret=JBSW", ""},
        {"no secret parameter", "otpauth://totp/Bank?issuer=Bank", Read, "Bank", ""},
        {"secret without =", "otpauth://totp/Bank?secret", Read, "Bank", ""},
        {"only the prefix", "otpauth://totp/", Read, "", ""},
        {"empty label with an issuer", "otpauth://totp/?secret=JBSW&issuer=Bank", Read, " (Bank)", "JBSW"},
        {"padding kept", "otpauth://totp/Bank?secret=JBSWY3DP====", Read, "Bank", "JBSWY3DP===="},
        {"= inside the value kept", "otpauth://totp/Bank?secret=AB=CD", Read, "Bank", "AB=CD"},
        {"secret trimmed", "otpauth://totp/Bank?secret=%20JBSW+%09", Read, "Bank", "JBSW"},
        {"secret with encoded spaces", "otpauth://totp/Bank?secret=jbsw+y3dp", Read, "Bank", "jbsw y3dp"},
        {"first secret counts", "otpauth://totp/Bank?secret=AAAA&secret=BBBB", Read, "Bank", "AAAA"},
        {"encoded & stays in the value", "otpauth://totp/Bank?secret=AB%26CD", Read, "Bank", "AB&CD"},
        {"label trimmed", "otpauth://totp/%20%09Bank+?secret=JBSW", Read, "Bank", "JBSW"},
        {"malformed escapes taken literally", "otpauth://totp/a%zz%4?secret=JB%G1", Read, "a%zz%4", "JB%G1"},
        {"lower-case escapes", "otpauth://totp/%4a%4A?secret=JBSW", Read, "JJ", "JBSW"},
        {"line end after the link", "otpauth://totp/Bank?secret=JBSW\r\n", Read, "Bank", "JBSW"},
        {"blanks before ? stay out of the query", "otpauth://totp/Bank ?secret=JBSW", Read, "Bank", "JBSW"},
        {"unknown parameters ignored", "otpauth://totp/Bank?foo=bar&counter=3&image=x&secret=JBSW", Read, "Bank",
         "JBSW"},
        {"supported algorithm, digits, period", "otpauth://totp/Bank?secret=JBSW&algorithm=SHA1&digits=6&period=30",
         Read, "Bank", "JBSW"},
        {"supported values in other spellings", "otpauth://totp/Bank?secret=JBSW&Algorithm=sha1&DIGITS=06&period=030",
         Read, "Bank", "JBSW"},
        {"empty values count as not given", "otpauth://totp/Bank?secret=JBSW&algorithm=&digits=+&period", Read,
         "Bank", "JBSW"},
        {"name in UTF-8", "otpauth://totp/B%C3%A4nk?secret=JBSW", Read, "B\xC3\xA4nk", "JBSW"},
    };
    for (const Case& c : cases) {
        const OtpauthReading reading = ReadOtpauthUri(c.text);
        EXPECT_EQ(StatusName(reading.Status), std::string(StatusName(c.status))) << c.what;
        EXPECT_EQ(reading.Name, c.name) << c.what;
        // The secret comes back as written apart from decoding and trimming: case, padding, inner
        // spaces and = are kept, unlike BuildOtpauthUri, which normalises it.
        EXPECT_EQ(reading.Secret, c.secret) << c.what;
        // Message stays empty for both Read and NotALink; only a refusal fills it.
        EXPECT_EQ(reading.Message, "") << c.what;
    }
}

TEST(ReadOtpauthUri, RefusesCodesItCannotMake) {
    struct Case {
        const char* what;
        std::string query;
        std::string listed;  // what the message names
    };
    // Accepted values are SHA1, 6 and 30, in any case and with leading zeros as in 06 and 030.
    // Anything else, including SHA-1 with a hyphen or a non-number, refuses the whole link.
    const Case cases[] = {
        {"another algorithm", "algorithm=SHA256", "algorithm=SHA256"},
        {"parameter name in capitals", "ALGORITHM=SHA512", "algorithm=SHA512"},
        {"SHA-1 written with a hyphen is not taken on trust", "algorithm=SHA-1", "algorithm=SHA-1"},
        {"eight digits", "digits=8", "digits=8"},
        {"a 60-second period", "period=60", "period=60"},
        {"not a number", "digits=six", "digits=six"},
        {"negative", "period=-30", "period=-30"},
        {"all three, each once", "algorithm=SHA256&digits=8&period=60&digits=7",
         "algorithm=SHA256, digits=8, period=60"},
        {"a later value that differs", "digits=6&digits=8", "digits=8"},
        {"value trimmed", "digits=%208+", "digits=8"},
        {"control characters shown as ?", "algorithm=A%0AB", "algorithm=A?B"},
        {"long value cut", "algorithm=ABCDEFGHIJKLMNOPQRSTUVWXYZ", "algorithm=ABCDEFGHIJKLMNOPQRST..."},
    };
    for (const Case& c : cases) {
        const OtpauthReading reading = ReadOtpauthUri("otpauth://totp/Bank?secret=JBFHX9CSUMMI2IFV&" + c.query);
        EXPECT_EQ(StatusName(reading.Status), std::string("Refused")) << c.what;
        // Unlike secret and issuer, every occurrence is checked, so a later digits=8 refuses a
        // link whose first digits is 6. The message names each parameter once with its first
        // unsupported value, the name in lower case, the value trimmed, control characters shown
        // as ? and values cut after 20 characters with "...".
        EXPECT_EQ(reading.Message, "The link asks for codes this program cannot make (" + c.listed +
                                       "). Only SHA1 codes of 6 digits that change every 30 seconds are supported.")
            << c.what;
        // A refusal gives neither the name nor the secret.
        EXPECT_EQ(reading.Name, "") << c.what;
        EXPECT_EQ(reading.Secret, "") << c.what;
    }
}

TEST(ReadOtpauthUri, LengthIsBounded) {
    const std::string head = "otpauth://totp/Bank?secret=JBSW&issuer=";
    // Filling the issuer with x makes a link exactly kMaxOtpauthLinkLength characters long, the
    // longest one that is still read.
    const std::string longest = head + std::string(kMaxOtpauthLinkLength - head.size(), 'x');
    EXPECT_EQ(ReadOtpauthUri(longest).Status, OtpauthStatus::Read);

    // The length refusal applies only to text starting with the prefix; text without it is
    // NotALink at any length.
    const OtpauthReading tooLong = ReadOtpauthUri(longest + "x");
    EXPECT_EQ(tooLong.Status, OtpauthStatus::Refused);
    EXPECT_EQ(tooLong.Message, "The link is too long: a link of more than 4096 characters is not taken.");
    EXPECT_EQ(tooLong.Secret, "");
    // Text that is no link is not looked at, whatever its length.
    EXPECT_EQ(ReadOtpauthUri(std::string(100000, 'a')).Status, OtpauthStatus::NotALink);
}

TEST(BuildOtpauthUri, Links) {
    struct Case {
        const char* what;
        std::string name;
        std::string secret;
        std::string uri;
    };
    // The name is percent-encoded, with a space as + and upper-case hex for reserved characters
    // (including - and :) and for each byte of a UTF-8 character. The secret is upper-cased,
    // stripped of anything outside the Base32 alphabet (0, -, =, spaces), decoded to whole bytes
    // and encoded again without padding.
    const Case cases[] = {
        {"lower case and spaces", "My Bank", "mzxw 6ytb oi", "otpauth://totp/My+Bank?secret=MZXW6YTBOI"},
        {"hyphen encoded", "a-b", "JBFHX9CSUMMI2IFV", "otpauth://totp/a%2Db?secret=JBFHX9CSUMMI2IFV"},
        {"colon encoded", "Bank:alice", "JBSWY3DP", "otpauth://totp/Bank%3Aalice?secret=JBSWY3DP"},
        {"reserved characters", "a&b?c=d%+", "JBSWY3DP", "otpauth://totp/a%26b%3Fc%3Dd%25%2B?secret=JBSWY3DP"},
        {"UTF-8 name", "B\xC3\xA4nk", "JBSWY3DP", "otpauth://totp/B%C3%A4nk?secret=JBSWY3DP"},
        {"padding and other characters dropped", "x", "MZ0XW-6YTBOI======", "otpauth://totp/x?secret=MZXW6YTBOI"},
        {"bits past the last whole byte cleared", "x", "MZXW6YTBP", "otpauth://totp/x?secret=MZXW6YTB"},
        {"last digit rebuilt from the kept bits", "x", "MZXW6YTBOJ", "otpauth://totp/x?secret=MZXW6YTBOI"},
        {"empty secret", "x", "", "otpauth://totp/x?secret="},
        {"empty name", "", "JBSWY3DP", "otpauth://totp/?secret=JBSWY3DP"},
    };
    // Worked bits: MZXW6YTBP has 9 digits, or 45 bits, and 5 whole bytes need only 8 digits, so
    // the ninth goes. MZXW6YTBOJ has 50 bits, and 6 whole bytes use 48, so the tenth digit keeps 3
    // bits and clears its low 2: J is 01001, which cleared gives 01000, I.
    for (const Case& c : cases) EXPECT_EQ(BuildOtpauthUri(c.name, c.secret), c.uri) << c.what;
}

TEST(BuildOtpauthUri, ReadsBackToTheSameSite) {
    const char* names[] = {"Bank", "My Bank", "Bank:alice", "a-b", "a&secret=x", "q?r", "100% + more",
                           "B\xC3\xA4nk", "(Bank)", "~_."};
    for (const char* name : names) {
        // The builder's encoding must keep names holding &secret=, ? or % out of the query, so
        // reading back gives the exact name and the normalised secret.
        const OtpauthReading reading = ReadOtpauthUri(BuildOtpauthUri(name, "jbsw y3dp ehpk 3pxp"));
        EXPECT_EQ(reading.Status, OtpauthStatus::Read) << name;
        EXPECT_EQ(reading.Name, name);
        EXPECT_EQ(reading.Secret, "JBFHX9CSUMMI2IFV") << name;
    }
}

}  // namespace
}  // namespace ketl
