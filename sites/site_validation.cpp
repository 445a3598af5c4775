/*
 * Runs the site dialog's checks in a fixed order, returns the first failure, and maps each result
 * to its message. Names are trimmed before they are compared or inspected. A secret must be long
 * enough, use only Base32 characters or spaces, and decode to at least one key byte; the decoded
 * key is wiped at once.
 */
#include "sites/site_validation.h"

#include <algorithm>

#include "otp/base32.h"
#include "sites/site_names.h"
#include "storage/crypto_service.h"
#include "support/text_utils.h"

namespace ketl {
namespace {

// Only the candidate is trimmed; otherNames are compared as stored, with ASCII case ignored.
bool NameInUse(std::string_view name, const std::vector<std::string>& otherNames) {
    const std::string trimmed = Trim(name);
    return std::any_of(otherNames.begin(), otherNames.end(),
                        [&](const std::string& other) { return SameSiteName(trimmed, other); });
}

bool AllAllowed(std::string_view secret) {
    return std::all_of(secret.begin(), secret.end(), [](char c) {
        // Only ASCII letters are upper-cased, because kAllowedSecretChars lists upper case: "abc2"
        // passes, "abc1" fails on the 1.
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        return kAllowedSecretChars.find(upper) != std::string_view::npos;
    });
}

// At least one key byte: decoded into a buffer that is wiped at once.
bool DecodesToAKey(std::string_view secret) {
    std::string key(Base32DecodedMaxSize(secret), '\0');
    // The return value, not the buffer size, counts the decoded key bytes; the buffer is wiped
    // before that count is used.
    const size_t bytes = Base32DecodeTo(secret, key.data());
    WipeString(key, 3);
    return bytes > 0;
}

}  // namespace

bool HasControlCharacter(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // 0xC2 followed by 0x80..0x9F is U+0080..U+009F in UTF-8; a lone 0xC2 as the last byte is
        // not flagged.
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

std::string_view SiteInputMessage(SiteInputError error) {
    switch (error) {
        case SiteInputError::None: return "";
        case SiteInputError::NoSecret: return "Please specify a secret key.";
        case SiteInputError::NameInUse:
            return "The site name you've selected is already in use.  Please use another.";
        case SiteInputError::NameHasControlCharacter:
            return "The site name must not contain control characters such as tabs or line breaks.";
        case SiteInputError::NameIsLink:
            return "The site name must not be an otpauth:// link. Only otpauth://totp/ links can be read into a site.";
        case SiteInputError::SecretTooShort: return "The secret key must be at least 8 characters.";
        case SiteInputError::SecretInvalid: return "The secret key provided does not appear to be valid.";
    }
    // Reached only for a value outside the enumerators, such as a cast integer.
    return "";
}

SiteInputError ValidateSiteInput(std::string_view name, std::string_view secret,
                                 const std::vector<std::string>& otherNames, bool editMode) {
    // Exact match only: "<unchanged>" is validated as a real secret.
    const bool unchanged = secret == kUnchangedSecret;
    if (unchanged && !editMode) return SiteInputError::NoSecret;
    if (NameInUse(name, otherNames)) return SiteInputError::NameInUse;
    const std::string trimmed = Trim(name);
    if (HasControlCharacter(trimmed)) return SiteInputError::NameHasControlCharacter;
    if (StartsWith(trimmed, "otpauth://", false)) return SiteInputError::NameIsLink;
    if (unchanged) return SiteInputError::None;  // edit mode: the stored secret stays
    // Counts bytes, spaces included, so "ABCD EFG" (8 bytes) passes this step.
    if (secret.size() < kMinSecretLength) return SiteInputError::SecretTooShort;
    // AllAllowed short-circuits first, so the decoder only sees Base32 letters, digits and spaces.
    if (!AllAllowed(secret) || !DecodesToAKey(secret)) return SiteInputError::SecretInvalid;
    return SiteInputError::None;
}

}  // namespace ketl
