#pragma once
// The ways the window program runs, chosen before any window exists: the registration run of the
// link handler ("/url"), the hand-over to a running instance, or a normal start.

#include <string>
#include <string_view>
#include <vector>

namespace ketl {

// The exact first argument (case-sensitive) of the registration run.
inline constexpr std::string_view kRegistrationSwitch = "/url";

bool IsRegistrationRun(const std::vector<std::string>& arguments);

// Makes this program the user's otpauth link handler; the exit code of the run (0, or 1 with a
// line on standard error when the files cannot be written).
int RunSchemeRegistration();

// Whether a normal start launches the registration run: the program runs from a fixed or a
// network drive and the link handler is not ours yet. Removable or unknown media never register.
bool SchemeRegistrationWanted();

}  // namespace ketl
