/*
 * Checks, through the given lookup, the environment variables the toolkit uses to pick a display,
 * and builds the text to print instead of the toolkit's abort. Both functions test
 * QT_QPA_PLATFORM, WAYLAND_DISPLAY and DISPLAY in that order, and a variable set to an empty value
 * counts as unset.
 */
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

std::string UnreachableDisplayMessage(const EnvLookup& env) {
    std::string named;
    // Only the first non-empty variable in this order is named, so with WAYLAND_DISPLAY and
    // DISPLAY both set only WAYLAND_DISPLAY appears.
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        const auto value = env(name);
        if (value && !value->empty()) {
            named = std::string(name) + "=" + *value;
            break;
        }
    }
    // With no display named, this falls back to the message for no display at all.
    if (named.empty()) return NoDisplayMessage(env);
    return "authenticator: the display cannot be reached (" + named +
           "), so the window cannot be opened.\nCheck that the display server runs and that this "
           "user may use it, or set QT_QPA_PLATFORM=offscreen to run it without a screen.\n";
}

}  // namespace ketl
