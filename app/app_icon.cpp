#include "app/app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace ketl {
namespace {

// A green tile with a white dial whose hand stands at the last five seconds, in red.
QPixmap IconPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 128, 0));
    painter.drawRoundedRect(QRectF(0, 0, s, s), s * 0.2, s * 0.2);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(s * 0.18, s * 0.18, s * 0.64, s * 0.64));
    painter.setPen(QPen(QColor(127, 0, 0), s * 0.09, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.36, s * 0.3));
    return pixmap;
}

}  // namespace

QIcon AppIcon() {
    QIcon icon;
    for (const int size : {16, 22, 32, 48, 64}) icon.addPixmap(IconPixmap(size));
    return icon;
}

}  // namespace ketl
