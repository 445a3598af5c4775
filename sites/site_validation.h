#pragma once
// The checks the site dialog makes before a site may be stored, in the dialog's order, with its
// messages. Plain functions so that the dialog and the command-line tool share them.

#include <string>
#include <string_view>
#include <vector>

namespace ketl {

// The secret field's text in edit mode while the stored secret is left as it is.
inline constexpr std::string_view kUnchangedSecret = "<Unchanged>";
// Base32 digits and the space; letters are accepted in either case.
inline constexpr std::string_view kAllowedSecretChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567 ";
inline constexpr size_t kMinSecretLength = 8;

enum class SiteInputError {
    None,
    NoSecret,        // "Please specify a secret key."
    NameInUse,       // "The site name you've selected is already in use.  Please use another."
    // The trimmed name holds a control character (tab, line break, escape, or one of the C1
    // controls U+0080..U+009F): it would break one-name-a-line lists and could drive a terminal.
    NameHasControlCharacter,  // "The site name must not contain control characters such as tabs or line breaks."
    // The trimmed name starts with "otpauth://" (any case): a link that was not read as a site
    // (an hotp link, say) would otherwise be stored as a name with its secret in plain text.
    NameIsLink,  // "The site name must not be an otpauth:// link. Only otpauth://totp/ links can be read into a site."
    SecretTooShort,  // "The secret key must be at least 8 characters."
    // Also a secret of allowed characters that decodes to no key byte ("A" and seven blanks).
    SecretInvalid,   // "The secret key provided does not appear to be valid."
};

// True when text holds a byte below 0x20, DEL, or a C1 control written in UTF-8 (C2 80..C2 9F).
bool HasControlCharacter(std::string_view text);

// The message the user sees; "" for None.
std::string_view SiteInputMessage(SiteInputError error);

// name and secret as they stand in the fields; otherNames: the names of the other sites (in edit
// mode without the edited one). The name is compared trimmed and without regard to case. The
// checks, first failure wins: placeholder secret, name in use, control character in the name, a
// link as the name, secret length, secret characters and key bytes.
SiteInputError ValidateSiteInput(std::string_view name, std::string_view secret,
                                 const std::vector<std::string>& otherNames, bool editMode);

}  // namespace ketl
