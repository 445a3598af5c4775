// The checks before a site may be stored, in the dialog's order, and site name comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sites/site_names.h"
#include "sites/site_validation.h"

namespace ketl {
namespace {

TEST(SiteValidation, ChecksInOrder) {
    // These are the other sites' names; the current site's own name is never in this list.
    const std::vector<std::string> others = {"Mail", "Bank"};
    // editMode decides whether the "<Unchanged>" placeholder is an untouched secret or a missing
    // one.
    struct Case {
        const char* what;
        std::string name;
        std::string secret;
        bool editMode;
        SiteInputError expected;
    };
    // The cases fix the order of the checks. A placeholder in add mode comes first; a control
    // character in the name precedes both the link check and the secret checks; a taken name or a
    // link precedes secret length; length precedes the characters. Names are trimmed at both ends
    // and compared without case. "JBSW Y3D" passes because the blank counts toward the eight
    // characters. Blanks count toward length but carry no key data: "A       " is long enough yet
    // yields no key byte, while "AB      " does.
    const Case cases[] = {
        {"valid", "New", "JBSWY3DPEHPK3PXP", false, SiteInputError::None},
        {"placeholder in add mode", "New", "<Unchanged>", false, SiteInputError::NoSecret},
        {"placeholder beats a taken name", "Mail", "<Unchanged>", false, SiteInputError::NoSecret},
        {"edit, secret untouched", "Renamed", "<Unchanged>", true, SiteInputError::None},
        {"edit, secret untouched, name taken", " bank", "<Unchanged>", true, SiteInputError::NameInUse},
        {"name taken, other case and blanks", "\tmAIL  ", "JBSWY3DPEHPK3PXP", false, SiteInputError::NameInUse},
        {"name taken beats short secret", "Mail", "x", false, SiteInputError::NameInUse},
        {"empty secret", "New", "", false, SiteInputError::SecretTooShort},
        {"seven characters", "New", "JBSWY3D", false, SiteInputError::SecretTooShort},
        {"short beats invalid", "New", "1", false, SiteInputError::SecretTooShort},
        {"eight with a space", "New", "JBSW Y3D", false, SiteInputError::None},
        {"lower case", "New", "jbswy3dp", false, SiteInputError::None},
        {"digit 1", "New", "JBSWY3D1", false, SiteInputError::SecretInvalid},
        {"padding", "New", "JBSWY3DP=", false, SiteInputError::SecretInvalid},
        {"digit 8", "New", "JBSWY3D8", false, SiteInputError::SecretInvalid},
        {"tab", "New", "JBSWY3D\tP", false, SiteInputError::SecretInvalid},
        {"edit with a new secret", "Mail2", "JBSWY3DP", true, SiteInputError::None},
        {"empty name when no site has one", "", "JBSWY3DP", false, SiteInputError::None},
        // Allowed characters, but no key byte: nothing to compute a code from.
        {"eight blanks", "New", "        ", false, SiteInputError::SecretInvalid},
        {"one digit and seven blanks", "New", "A       ", false, SiteInputError::SecretInvalid},
        {"two digits make a byte", "New", "AB      ", false, SiteInputError::None},
        // Control characters inside the name (at its ends they are trimmed away).
        {"tab inside the name", "Mail\tWork", "JBSWY3DP", false, SiteInputError::NameHasControlCharacter},
        {"line break", "Mail\nBank", "JBSWY3DP", false, SiteInputError::NameHasControlCharacter},
        {"escape sequence", "Red\x1b[0m", "JBSWY3DP", false, SiteInputError::NameHasControlCharacter},
        {"DEL", "Mail\x7f", "JBSWY3DP", false, SiteInputError::NameHasControlCharacter},
        {"C1 control in UTF-8", "Mail\xc2\x9b" "31m", "JBSWY3DP", false, SiteInputError::NameHasControlCharacter},
        {"accents are no controls", "\xc3\x89" "clair \xc2\xa0\xe2\x82\xac", "JBSWY3DP", false, SiteInputError::None},
        {"trimmed control characters", "\t Mail Work\r\n", "JBSWY3DP", false, SiteInputError::None},
        {"name taken beats control character", "Mail", "JBSWY3DP", false, SiteInputError::NameInUse},
        {"control character beats short secret", "a\tb", "x", false, SiteInputError::NameHasControlCharacter},
        {"edit, secret untouched, control character", "a\nb", "<Unchanged>", true,
         SiteInputError::NameHasControlCharacter},
        // A link that was not read as a site must not become a name (it holds the secret).
        {"hotp link as the name", "otpauth://hotp/Bank?secret=JBSWY3DP&counter=1", "JBSWY3DP", false,
         SiteInputError::NameIsLink},
        {"link in capitals after blanks", "  OTPAUTH://TOTP/Bank?secret=JBSWY3DP", "JBSWY3DP", false,
         SiteInputError::NameIsLink},
        {"edit, secret untouched, link as the name", "otpauth://x", "<Unchanged>", true, SiteInputError::NameIsLink},
        {"control character beats link", "otpauth://a\tb", "JBSWY3DP", false, SiteInputError::NameHasControlCharacter},
        {"link beats short secret", "otpauth://", "x", false, SiteInputError::NameIsLink},
        {"the word inside a name is fine", "My otpauth:// notes", "JBSWY3DP", false, SiteInputError::None},
    };
    // Every case uses the same list of other names; only the name, the secret and the mode vary.
    for (const auto& c : cases) {
        EXPECT_EQ(ValidateSiteInput(c.name, c.secret, others, c.editMode), c.expected) << c.what;
    }
}

TEST(SiteValidation, Messages) {
    EXPECT_EQ(SiteInputMessage(SiteInputError::None), "");
    EXPECT_EQ(SiteInputMessage(SiteInputError::NoSecret), "Please specify a secret key.");
    EXPECT_EQ(SiteInputMessage(SiteInputError::NameInUse),
              "The site name you've selected is already in use.  Please use another.");
    EXPECT_EQ(SiteInputMessage(SiteInputError::NameHasControlCharacter),
              "The site name must not contain control characters such as tabs or line breaks.");
    EXPECT_EQ(SiteInputMessage(SiteInputError::NameIsLink),
              "The site name must not be an otpauth:// link. Only otpauth://totp/ links can be read into a site.");
    EXPECT_EQ(SiteInputMessage(SiteInputError::SecretTooShort), "The secret key must be at least 8 characters.");
    EXPECT_EQ(SiteInputMessage(SiteInputError::SecretInvalid),
              "The secret key provided does not appear to be valid.");
}

}  // namespace
}  // namespace ketl
