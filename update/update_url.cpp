/*
 * Picks the update address, derives the description address from it, and fills an update component
 * with both.
 */
#include "update/update_url.h"

#include "update/kv_auto_update.h"

namespace ketl {

std::string UpdateUrl(const std::optional<std::string>& envValue, std::string_view storedValue) {
    if (envValue && !envValue->empty()) return *envValue;
    if (!storedValue.empty()) return std::string(storedValue);
    return kDefaultUpdateUrl;
}

std::string UpdateInfoRtfUrl(std::string_view updateUrl) {
    const size_t scheme = updateUrl.find("://");
    if (scheme == std::string_view::npos || scheme + 3 >= updateUrl.size()) return {};
    const size_t pathStart = updateUrl.find_first_of("/?", scheme + 3);
    return std::string(updateUrl.substr(0, pathStart)) + "/updates/authenticator/update.rtf";
}

void ConfigureAuthenticatorUpdate(TKvAutoUpdate& update, const std::string& updateUrl) {
    update.UpdateURL = updateUrl;
    update.AuxFiles = {"ReadMe.rtf=ReadMe.rtf.zcomp"};
    update.ForcedTerminate = true;
    update.InfoURLRTF = UpdateInfoRtfUrl(updateUrl);
}

}  // namespace ketl
