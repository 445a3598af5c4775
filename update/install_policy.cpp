/*
 * Decides from build-time settings whether this build may install updates itself, and words the
 * refusal shown when it may not. The self-update switch is checked before the key, so a package
 * build reports PackageManaged even when it also lacks a key.
 */
#include "update/install_policy.h"

#include "update/release_build.h"
#include "update/release_signature.h"

namespace ketl {

std::string BuiltInReleaseKey() {
    const auto key = ParseHexBytes(KETL_RELEASE_PUBLIC_KEY_HEX, kEd25519PublicKeySize);
    // A key text that ParseHexBytes rejects yields "", which BuildInstallAvailability reads as
    // NoReleaseKey.
    return key ? *key : std::string();
}

InstallAvailability BuildInstallAvailability() {
    if (!KETL_SELF_UPDATE) return InstallAvailability::PackageManaged;
    if (BuiltInReleaseKey().empty()) return InstallAvailability::NoReleaseKey;
    return InstallAvailability::Enabled;
}

std::string InstallRefusalText(InstallAvailability availability, const std::string& title) {
    switch (availability) {
        case InstallAvailability::PackageManaged:
            return "A newer version of " + title +
                   " exists. This copy was installed by the system's package manager: it is updated "
                   "through the system's package updates.";
        case InstallAvailability::NoReleaseKey:
            return "This build of " + title +
                   " carries no release key, so it cannot tell a genuine update from a forged one and "
                   "does not install updates.";
        case InstallAvailability::Enabled:
            break;
    }
    // Enabled, like any value outside the named cases, gets an empty text.
    return {};
}

}  // namespace ketl
