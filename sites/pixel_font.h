#pragma once
// Fonts given as the design gives them: a face and a character height in pixels.

#include <QFont>
#include <QString>

namespace ketl {

inline QFont PixelFont(const char* family, int pixels) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixels);
    return font;
}

}  // namespace ketl
