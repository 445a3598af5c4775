#pragma once
// A QR symbol drawn in a terminal with block characters, two module rows to a text line.

#include <string>

namespace ketl {
class QrSymbol;
}

namespace ketl::cli {

// One text line per two module rows (the last row of an odd side pairs with a light one), one
// character per module column, quiet zone included: "█" both modules dark, "▀" the upper one,
// "▄" the lower one, a space neither. With colours, each line is drawn black on bright white
// (SGR 30;107) and ends with a reset, so that scanners see dark modules on a light ground on
// dark and light terminal themes alike; without, the characters are left to the viewer's own
// colours (dark text on a light page). The drawing spells out the symbol's data: the caller
// wipes it.
std::string DrawQrSymbol(const QrSymbol& symbol, bool colours);

}  // namespace ketl::cli
