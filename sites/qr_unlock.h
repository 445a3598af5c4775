#pragma once
// The QR view of the site dialog opens only on one configured computer, recognised by the
// SHA-1 digest of its lower-cased short name.

#include <string_view>

namespace ketl {

inline constexpr std::string_view kQrUnlockDigest = "5E0B7A19C3D24F8866A1E0932B7FC4D15A08E6B3";

// True when Sha1Hex of the computer name, its "A"-"Z" turned to lower case, is the digest.
bool QrUnlockedFor(std::string_view computerName, std::string_view digest = kQrUnlockDigest);

}  // namespace ketl
