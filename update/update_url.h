#pragma once
// Where the update server is: our own host unless the setting "UpdateURL" (a string beside the
// other options) or AUTHENTICATOR_UPDATE_URL names another (people who host their own, tests).

#include <optional>
#include <string>
#include <string_view>

namespace ketl {

class TKvAutoUpdate;

inline constexpr const char* kUpdateUrlEnvVar = "AUTHENTICATOR_UPDATE_URL";
inline constexpr const char* kUpdateUrlSetting = "UpdateURL";
inline constexpr const char* kDefaultUpdateUrl =
    "https://updates.ketl-authenticator.org/updates/authenticator/Authenticator.zbin";
// The variable wins over the stored setting, which wins over the default; empty means unset.
std::string UpdateUrl(const std::optional<std::string>& envValue, std::string_view storedValue = {});

// The update description on the same server: scheme and host of updateUrl with
// "/updates/authenticator/update.rtf"; "" when updateUrl names no host.
std::string UpdateInfoRtfUrl(std::string_view updateUrl);

// The main window's component values: the address, the read-me file beside the program,
// forced termination and the description address.
void ConfigureAuthenticatorUpdate(TKvAutoUpdate& update, const std::string& updateUrl);

}  // namespace ketl
