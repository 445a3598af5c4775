#pragma once
// `qr --png FILE`: a QR symbol written as a PNG picture, 4 x 4 pixels a module, black on white.

#include <string>

namespace ketl {
class QrSymbol;
}

namespace ketl::cli {

inline constexpr int kPngModulePixels = 4;

// The picture holds the symbol's data (a link with a secret), so the file is its user's alone:
// a new file is made with mode 0600; an existing one is only replaced when it is a regular file
// of this user (its mode set to 0600 first); a symbolic link is never followed. Throws
// CommandError naming the file when it cannot be written.
void WriteQrPng(const QrSymbol& symbol, const std::string& path);

}  // namespace ketl::cli
