#include "sites/site_validation.h"

#include <algorithm>

#include "sites/site_names.h"
#include "support/text_utils.h"

namespace ketl {
namespace {

bool NameInUse(std::string_view name, const std::vector<std::string>& otherNames) {
    const std::string trimmed = Trim(name);
    return std::any_of(otherNames.begin(), otherNames.end(),
                        [&](const std::string& other) { return SameSiteName(trimmed, other); });
}

bool AllAllowed(std::string_view secret) {
    return std::all_of(secret.begin(), secret.end(), [](char c) {
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        return kAllowedSecretChars.find(upper) != std::string_view::npos;
    });
}

}  // namespace

std::string_view SiteInputMessage(SiteInputError error) {
    switch (error) {
        case SiteInputError::None: return "";
        case SiteInputError::NoSecret: return "Please specify a secret key.";
        case SiteInputError::NameInUse:
            return "The site name you've selected is already in use.  Please use another.";
        case SiteInputError::SecretTooShort: return "The secret key must be at least 8 characters.";
        case SiteInputError::SecretInvalid: return "The secret key provided does not appear to be valid.";
    }
    return "";
}

SiteInputError ValidateSiteInput(std::string_view name, std::string_view secret,
                                 const std::vector<std::string>& otherNames, bool editMode) {
    const bool unchanged = secret == kUnchangedSecret;
    if (editMode && unchanged) {
        return NameInUse(name, otherNames) ? SiteInputError::NameInUse : SiteInputError::None;
    }
    if (unchanged) return SiteInputError::NoSecret;
    if (NameInUse(name, otherNames)) return SiteInputError::NameInUse;
    if (secret.size() < kMinSecretLength) return SiteInputError::SecretTooShort;
    if (!AllAllowed(secret)) return SiteInputError::SecretInvalid;
    return SiteInputError::None;
}

}  // namespace ketl
