/*
 * Maps each display option to both its field and its stored value name, reads all three from the
 * program's settings key, and flips one at a time with an immediate write. Get and Set are the
 * switch that lets ToggleAppOption work on any option without naming its field. OptionValueName
 * ties the same enum to the value name, so reading and writing always use one name per option.
 */
#include "app/app_options.h"

#include "storage/kv_registry_calls.h"
#include "storage/site_vault.h"

namespace ketl {

std::string_view OptionValueName(AppOption option) {
    switch (option) {
        case AppOption::MinimizeOnDblClick: return "MinimizeOnDblClick";
        case AppOption::HideCodes: return "HideCodes";
        case AppOption::SmallText: return "SmallText";
    }
    // Reached only for a value outside the three enum names; it gives an empty name.
    return {};
}

bool AppOptions::Get(AppOption option) const {
    switch (option) {
        case AppOption::MinimizeOnDblClick: return MinimizeOnDblClick;
        case AppOption::HideCodes: return HideCodes;
        case AppOption::SmallText: return SmallText;
    }
    return false;
}

void AppOptions::Set(AppOption option, bool on) {
    switch (option) {
        case AppOption::MinimizeOnDblClick: MinimizeOnDblClick = on; break;
        case AppOption::HideCodes: HideCodes = on; break;
        case AppOption::SmallText: SmallText = on; break;
    }
}

AppOptions ReadAppOptions(const RegRoot& root) {
    AppOptions options;
    // Defaults here are 1 (on) for this option and 0 (off) for the other two. For integers "> 0"
    // and ">= 1" give the same result, so a negative stored value reads as off.
    options.MinimizeOnDblClick =
        ReadRegInteger(root, kAppKeyPath, OptionValueName(AppOption::MinimizeOnDblClick), 1) > 0;
    options.HideCodes = ReadRegInteger(root, kAppKeyPath, OptionValueName(AppOption::HideCodes), 0) > 0;
    options.SmallText = ReadRegInteger(root, kAppKeyPath, OptionValueName(AppOption::SmallText), 0) >= 1;
    return options;
}

bool ToggleAppOption(AppOptions& options, const RegRoot& root, AppOption option) {
    const bool on = !options.Get(option);
    options.Set(option, on);
    WriteRegInteger(root, kAppKeyPath, OptionValueName(option), on ? 1 : 0);
    return on;
}

}  // namespace ketl
