/*
 * Paints a white image, then each dark module as a black modulePixels square at its column and row
 * times modulePixels; a symbol 21 modules across at 4 pixels gives an 84-pixel square.
 */
#include "sites/qr_image.h"

#include <QPainter>

#include "sites/qr_symbol.h"

namespace ketl {

QImage QrSymbolImage(const QrSymbol& symbol, int modulePixels) {
    const int side = symbol.Side() * modulePixels;
    QImage image(side, side, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    for (int row = 0; row < symbol.Side(); ++row) {
        for (int column = 0; column < symbol.Side(); ++column) {
            if (symbol.IsDark(row, column)) {
                painter.fillRect(column * modulePixels, row * modulePixels, modulePixels, modulePixels, Qt::black);
            }
        }
    }
    return image;
}

}  // namespace ketl
