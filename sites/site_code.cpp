/*
 * Reveals a stored site's secret, computes its TOTP code, and wipes the plain secret on success
 * and failure alike.
 */
#include "sites/site_code.h"

#include <exception>

#include "otp/totp.h"
#include "storage/crypto_service.h"

namespace ketl {

std::string SiteCode(const TSiteVault& vault, std::string_view secretBytes, double time) {
    std::string secret;
    std::string code;
    try {
        secret = vault.RevealSecret(secretBytes);
        code = GetTotpCode(secret, 30, 0, time);
    } catch (const std::exception&) {
        code = kCodeError;
    }
    // Also reached after a throw, when the secret may still be empty.
    WipeString(secret, 3);
    return code;
}

}  // namespace ketl
