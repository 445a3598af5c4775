#pragma once
// A QR symbol drawn as a picture: black modules on white, each a square of pixels.

#include <QImage>

namespace ketl {

class QrSymbol;

// 24-bit picture of side symbol.Side() * modulePixels.
QImage QrSymbolImage(const QrSymbol& symbol, int modulePixels);

}  // namespace ketl
