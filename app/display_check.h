#pragma once
// Whether the window can be opened at all: Qt ends the process when it finds no display, so
// the program looks first and says what is missing.

#include <string>

#include "support/text_utils.h"

namespace ketl {

// Empty when QT_QPA_PLATFORM names a platform or DISPLAY or WAYLAND_DISPLAY is set; otherwise
// the message to print.
std::string NoDisplayMessage(const EnvLookup& env);

}  // namespace ketl
