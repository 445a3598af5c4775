#pragma once
// Who and where we run: the user's login name and the computer's short name.

#include <string>

namespace ketl {

// The login name of the effective user (from the password database); "" on failure, with the
// OS error stored in the last-error slot.
std::string LoginName();

// The host name cut to 15 bytes, as short as a NetBIOS name; "" on failure (last error set).
std::string ComputerName();

}  // namespace ketl
