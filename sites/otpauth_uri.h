#pragma once
// otpauth://totp/ links: reading one into a site name and secret text, and writing one from them.
// Plain functions, shared by the site dialog, the QR window and the command-line tool.

#include <cstddef>
#include <string>
#include <string_view>

namespace ketl {

// The only kind of link this program takes (letter case is ignored when reading).
inline constexpr std::string_view kOtpauthTotpPrefix = "otpauth://totp/";
// A longer link is refused rather than read: no real site needs one, and a QR symbol of
// the lowest error correction holds under 3,000 bytes anyway.
inline constexpr size_t kMaxOtpauthLinkLength = 4096;

enum class OtpauthStatus {
    NotALink,  // the text does not begin with otpauth://totp/: nothing to take from it
    Read,      // Name and Secret hold what the link gives
    Refused,   // a link this program must not take; Message says why
};

struct OtpauthReading {
    OtpauthStatus Status = OtpauthStatus::NotALink;
    // The label, URL-decoded and trimmed, with " (" + issuer + ")" when the link names an
    // issuer that differs from it.
    std::string Name;
    // The "secret" value, trimmed; "" when the link has none. Wiped when the reading goes.
    std::string Secret;
    // For Refused: the text the user is shown.
    std::string Message;

    OtpauthReading() = default;
    OtpauthReading(const OtpauthReading&) = default;
    OtpauthReading(OtpauthReading&&) = default;
    OtpauthReading& operator=(const OtpauthReading&) = default;
    OtpauthReading& operator=(OtpauthReading&&) = default;
    ~OtpauthReading();
};

// Reads a link. The prefix and the parameter names are compared without regard to case;
// "secret" and "issuer" are used, and every other parameter is ignored except those that ask
// for codes this program cannot make: "algorithm" other than SHA1, "digits" other than 6 or
// "period" other than 30 refuse the link (an empty value counts as not given). A link longer
// than kMaxOtpauthLinkLength is refused too. Malformed escapes are taken literally.
OtpauthReading ReadOtpauthUri(std::string_view text);

// "otpauth://totp/" + URL-encoded name + "?secret=" + the secret in canonical Base32 (upper
// case, no spaces, no padding, bits of an incomplete last digit dropped). The result holds the
// secret: the caller wipes it.
std::string BuildOtpauthUri(std::string_view name, std::string_view secretText);

}  // namespace ketl
