#include "app/display_check.h"

namespace ketl {

std::string NoDisplayMessage(const EnvLookup& env) {
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        const auto value = env(name);
        if (value && !value->empty()) return {};
    }
    return "authenticator: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY "
           "is set).\nStart it from a desktop session, or set QT_QPA_PLATFORM=offscreen to run "
           "it without a screen.\n";
}

}  // namespace ketl
