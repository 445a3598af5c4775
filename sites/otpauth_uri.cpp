#include "sites/otpauth_uri.h"

#include <vector>

#include "otp/base32.h"
#include "sites/site_names.h"
#include "storage/crypto_service.h"
#include "support/text_utils.h"
#include "support/url_utils.h"

namespace ketl {
namespace {

// Values of refused parameters are shown to the user: at most this many bytes of them.
constexpr size_t kShownValueLength = 20;

// Bytes <= 0x20 removed from both ends, without copying (the text may hold the secret).
std::string_view TrimmedView(std::string_view text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
    return text.substr(first, last - first);
}

// One "name=value" line of the query, seen through views into the line.
struct Pair {
    std::string_view Name;
    std::string_view Value;  // everything after the first "="; "" when there is none
};

Pair SplitPair(std::string_view line) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return {line, {}};
    return {line.substr(0, eq), line.substr(eq + 1)};
}

// The value as the user may see it: printable ASCII, cut short.
std::string Shown(std::string_view value) {
    std::string shown;
    for (size_t i = 0; i < value.size() && i < kShownValueLength; ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        shown.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    if (value.size() > kShownValueLength) shown += "...";
    return shown;
}

// True for a run of decimal digits whose value is `expected` (leading zeros allowed).
bool IsNumber(std::string_view value, std::string_view expected) {
    size_t i = 0;
    while (i + 1 < value.size() && value[i] == '0') ++i;
    value.remove_prefix(i);
    return value == expected;
}

bool Supported(std::string_view name, std::string_view value) {
    if (SameSiteName(name, "algorithm")) return SameSiteName(value, "SHA1");
    if (SameSiteName(name, "digits")) return IsNumber(value, "6");
    if (SameSiteName(name, "period")) return IsNumber(value, "30");
    return true;
}

// "algorithm=SHA256, digits=8" for the parameters that ask for codes this program cannot
// make, each parameter named once; "" when there are none.
std::string UnsupportedParameters(const std::vector<std::string>& lines) {
    std::string listed;
    bool seen[3] = {false, false, false};
    static constexpr std::string_view kNames[3] = {"algorithm", "digits", "period"};
    for (const std::string& line : lines) {
        const Pair pair = SplitPair(line);
        const std::string_view value = TrimmedView(pair.Value);
        if (value.empty() || Supported(pair.Name, value)) continue;
        for (int k = 0; k < 3; ++k) {
            if (seen[k] || !SameSiteName(pair.Name, kNames[k])) continue;
            seen[k] = true;
            if (!listed.empty()) listed += ", ";
            listed += std::string(kNames[k]) + "=" + Shown(value);
        }
    }
    return listed;
}

OtpauthReading Refusal(std::string message) {
    OtpauthReading reading;
    reading.Status = OtpauthStatus::Refused;
    reading.Message = std::move(message);
    return reading;
}

}  // namespace

OtpauthReading::~OtpauthReading() { WipeString(Secret, 3); }

OtpauthReading ReadOtpauthUri(std::string_view text) {
    if (!StartsWith(text, kOtpauthTotpPrefix, false)) return {};
    if (text.size() > kMaxOtpauthLinkLength) {
        return Refusal("The link is too long: a link of more than " + std::to_string(kMaxOtpauthLinkLength) +
                       " characters is not taken.");
    }
    const std::string_view rest = text.substr(kOtpauthTotpPrefix.size());

    // The query comes from the trimmed rest, the label from the rest as it stands.
    const std::string_view trimmed = TrimmedView(rest);
    const size_t mark = trimmed.find('?');
    const std::string_view query = mark == std::string_view::npos ? std::string_view{} : trimmed.substr(mark + 1);
    std::vector<std::string> lines = ParseQuery(query);
    struct WipeLines {
        std::vector<std::string>& lines;
        ~WipeLines() {
            for (std::string& line : lines) WipeString(line, 3);
        }
    } wipeLines{lines};

    if (const std::string unsupported = UnsupportedParameters(lines); !unsupported.empty()) {
        return Refusal("The link asks for codes this program cannot make (" + unsupported +
                       "). Only SHA1 codes of 6 digits that change every 30 seconds are supported.");
    }

    OtpauthReading reading;
    reading.Status = OtpauthStatus::Read;
    reading.Name = Trim(UrlDecode(rest.substr(0, rest.find('?'))));
    const Pair* secret = nullptr;
    const Pair* issuer = nullptr;
    std::vector<Pair> pairs;
    pairs.reserve(lines.size());
    for (const std::string& line : lines) pairs.push_back(SplitPair(line));
    for (const Pair& pair : pairs) {
        if (!secret && SameSiteName(pair.Name, "secret")) secret = &pair;
        if (!issuer && SameSiteName(pair.Name, "issuer")) issuer = &pair;
    }
    if (secret) reading.Secret = std::string(TrimmedView(secret->Value));
    if (issuer) {
        const std::string_view issuerText = TrimmedView(issuer->Value);
        if (!issuerText.empty() && !SameSiteName(issuerText, reading.Name)) {
            reading.Name += " (" + std::string(issuerText) + ")";
        }
    }
    return reading;
}

std::string BuildOtpauthUri(std::string_view name, std::string_view secretText) {
    std::string key = Base32Decode(secretText);
    WipeOnExit wipeKey(key);
    std::string canonical = Base32Encode(key, 0);
    WipeOnExit wipeCanonical(canonical);
    std::string uri;
    const std::string encodedName = UrlEncode(name);
    uri.reserve(kOtpauthTotpPrefix.size() + encodedName.size() + 8 + canonical.size());
    uri.append(kOtpauthTotpPrefix).append(encodedName).append("?secret=").append(canonical);
    return uri;
}

}  // namespace ketl
