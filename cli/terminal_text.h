#pragma once
// Stored site names on their way to a terminal or a pipe: a name is one line and one field, and
// nothing in it may drive the terminal.

#include <string>
#include <string_view>

namespace ketl::cli {

// The name with every control byte (below 0x20, DEL), every C1 control written in UTF-8
// (C2 80..C2 9F) and every byte that is not part of valid UTF-8 written as \xNN. Other text,
// accents and other scripts included, stays as it is.
std::string PrintableName(std::string_view name);

}  // namespace ketl::cli
