#pragma once
// Version texts of program files.

#include <string>

namespace ketl {

// The version text named by key ("FileVersion", "ProductVersion", any case) of a program file.
// Linux program files carry no version resource, so only our own running program answers:
// with the version the build stamped in. Any other file or key gives "".
std::string FileVersionString(const std::string& fileName, const std::string& key);

}  // namespace ketl
