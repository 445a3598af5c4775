#pragma once
// Whether this build may install updates itself. A build for a system package leaves its files
// to the package manager, and a build without the release public key cannot tell a genuine
// release from a forged one; both refuse to install and say why.

#include <string>

namespace ketl {

enum class InstallAvailability {
    Enabled,
    PackageManaged,  // built with KETL_SELF_UPDATE=OFF
    NoReleaseKey,    // built without KETL_RELEASE_PUBLIC_KEY
};

// What this build allows.
InstallAvailability BuildInstallAvailability();
// The release public key this build carries (32 raw bytes), "" when none.
std::string BuiltInReleaseKey();
// What the user is told when installing is not possible ("" for Enabled).
std::string InstallRefusalText(InstallAvailability availability, const std::string& title);

}  // namespace ketl
