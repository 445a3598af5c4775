#pragma once
// The code of one stored site at a moment: reveal the secret, compute the TOTP code, wipe.

#include <string>
#include <string_view>

#include "storage/site_vault.h"

namespace ketl {

inline constexpr std::string_view kCodeError = "Error";

// Six digits, or "Error" when the secret does not decrypt or the code cannot be computed.
// time: UTC as days since 1899-12-30 (0.0 = now). The plain secret never outlives the call.
std::string SiteCode(const TSiteVault& vault, std::string_view secretBytes, double time);

}  // namespace ketl
