#pragma once
// Whether the window can be opened at all. The toolkit ends the process with an abort when it
// finds no display or cannot reach the one it is given, so the program looks first and, where
// the toolkit gives up anyway, says what went wrong in words of its own.

#include <string>

#include "support/text_utils.h"

namespace ketl {

// Empty when QT_QPA_PLATFORM names a platform or DISPLAY or WAYLAND_DISPLAY is set; otherwise
// the message to print.
std::string NoDisplayMessage(const EnvLookup& env);

// The message for a display that is named but cannot be reached (no server, no permission):
// names the display the toolkit was told to use.
std::string UnreachableDisplayMessage(const EnvLookup& env);

}  // namespace ketl
