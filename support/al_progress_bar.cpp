/*
 * Draws a progress bar widget into an off-screen image and copies that to the screen. Setters
 * store a property and either just repaint through Invalidate or, when the bar's fill image would
 * change, also mark the cached bar image stale through BarChanged. Compose clears the buffer;
 * DrawBar fills it with a solid colour, a tiled bitmap or a gradient and paints the unfilled part
 * in the background colour; then the border and the centred text go on top. paintEvent composes
 * into the widget's cached images, while Render uses fresh ones and leaves that cache alone.
 */
#include "support/al_progress_bar.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace ketl {
namespace {

// Nearest whole number, halves to the even neighbour.
int64_t RoundHalfEven(double value) {
    // Example: 2.5 has floor 2 and fraction 0.5, and 2 is even, so 2; 3.5 gives 4; -2.5 has floor
    // -3, which is odd, so -2.
    const double lower = std::floor(value);
    const double fraction = value - lower;
    auto result = static_cast<int64_t>(lower);
    if (fraction > 0.5 || (fraction == 0.5 && (result % 2) != 0)) ++result;
    return result;
}

QRgb PixelOf(const QColor& color) {
    // An invalid colour, used as "none", becomes fully transparent; others are premultiplied to
    // match the Format_ARGB32_Premultiplied images written here.
    return color.isValid() ? qPremultiply(color.rgba()) : qRgba(0, 0, 0, 0);
}

// Replaces the pixels of the rectangle (clipped to the image); "none" makes them transparent.
void FillArea(QImage& image, const QRect& area, const QColor& color) {
    const QRect clipped = area.intersected(image.rect());
    if (clipped.isEmpty()) return;
    const QRgb pixel = PixelOf(color);
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        // Raw 32-bit pixels are written per scan line, which fits the ARGB32 images this file
        // creates.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line + clipped.left(), line + clipped.right() + 1, pixel);
    }
}

// A horizontal or vertical line from `from` towards `to` that stops one pixel short of `to`,
// as line drawing does on the platform this control comes from. "none" draws nothing.
void LineShort(QImage& image, QPoint from, QPoint to, const QColor& color) {
    if (!color.isValid() || from == to) return;
    // The last pixel drawn is the one before `to`; the rectangle spans both ends inclusive.
    QPoint last = to;
    // Example: from (9,0) to (0,0) is horizontal, so last becomes (1,0) and pixels x 1 to 9 are
    // filled.
    if (from.y() == to.y())
        last.rx() += to.x() > from.x() ? -1 : 1;
    else
        last.ry() += to.y() > from.y() ? -1 : 1;
    const QRect line(QPoint(std::min(from.x(), last.x()), std::min(from.y(), last.y())),
                     QPoint(std::max(from.x(), last.x()), std::max(from.y(), last.y())));
    FillArea(image, line, color);
}

bool IsHorizontal(TProgressDirection direction) {
    return direction == TProgressDirection::pdLeftToRight || direction == TProgressDirection::pdRightToLeft;
}

// a / b, or 0 where b is 0: a half of the gradient with no length starts and ends at once.
double Share(double a, double b) { return b == 0 ? 0.0 : a / b; }

}  // namespace

TALProgressBar::TALProgressBar(QWidget* parent) : QWidget(parent) {
    const QPalette& colors = palette();
    backgroundColor_ = colors.color(QPalette::Button);
    borderColor1_ = colors.color(QPalette::Dark);
    borderColor2_ = colors.color(QPalette::Light);
    // Gives a 200 by 20 size before any layout sets one.
    resize(200, 20);
}

void TALProgressBar::SetBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    Invalidate();
}

void TALProgressBar::SetBarBitmap(const QImage& bitmap) {
    barBitmap_ = bitmap;  // implicitly shared: later changes to the caller's image do not reach ours
    BarChanged();
}

void TALProgressBar::SetBarColor1(const QColor& color) {
    barColor1_ = color;
    BarChanged();
}

void TALProgressBar::SetBarColor2(const QColor& color) {
    barColor2_ = color;
    BarChanged();
}

void TALProgressBar::SetBarColor3(const QColor& color) {
    barColor3_ = color;
    BarChanged();
}

void TALProgressBar::SetBarColorStyle(TBarColorStyle style) {
    barColorStyle_ = style;
    BarChanged();
}

void TALProgressBar::SetBorderColor1(const QColor& color) {
    borderColor1_ = color;
    Invalidate();
}

void TALProgressBar::SetBorderColor2(const QColor& color) {
    borderColor2_ = color;
    Invalidate();
}

void TALProgressBar::SetDirection(TProgressDirection direction) {
    direction_ = direction;
    BarChanged();
}

void TALProgressBar::SetMax(int max) {
    max_ = max;
    BarChanged();
}

void TALProgressBar::SetMin(int min) {
    min_ = min;
    BarChanged();
}

void TALProgressBar::SetPercentage(bool percentage) {
    percentage_ = percentage;
    Invalidate();
}

void TALProgressBar::SetPosition(int position) {
    // Position skips the repaint when unchanged and keeps the cached bar image, since that image
    // does not depend on the position.
    if (position == position_) return;
    position_ = position;
    Invalidate();
}

void TALProgressBar::SetPosTextPrefix(const QString& prefix) {
    posTextPrefix_ = prefix;
    Invalidate();
}

void TALProgressBar::SetPosTextSuffix(const QString& suffix) {
    posTextSuffix_ = suffix;
    Invalidate();
}

void TALProgressBar::SetShowBorder(bool show) {
    showBorder_ = show;
    Invalidate();
}

void TALProgressBar::SetShowPosText(bool show) {
    showPosText_ = show;
    Invalidate();
}

void TALProgressBar::SetCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    Invalidate();
}

void TALProgressBar::SetMidColorPt(int value) {
    midColorPt_ = value;
    BarChanged();
}

// update() only schedules a paint, so several setter calls in a row still lead to one paintEvent.
void TALProgressBar::Invalidate() { update(); }

void TALProgressBar::BarChanged() {
    // The next DrawBar redraws the bar image instead of reusing it.
    barImageCurrent_ = false;
    Invalidate();
}

QColor TALProgressBar::Blend(const QColor& c1, const QColor& c2, double t) {
    if (!(t >= 0)) t = 0;  // also NaN
    if (t > 1) t = 1;
    const QColor a = c1.isValid() ? c1.toRgb() : QColor(0, 0, 0, 0);
    const QColor b = c2.isValid() ? c2.toRgb() : QColor(0, 0, 0, 0);
    // Each channel is blended linearly and truncated: red 0 and 255 at t 0.5 gives 127. Invalid
    // colours blend as transparent black.
    auto channel = [t](int x, int y) { return static_cast<int>(x * (1 - t) + y * t); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()),
                  channel(a.alpha(), b.alpha()));
}

double TALProgressBar::MidPoint() const {
    // The middle colour sits at MidColorPt only inside Min to Max; otherwise halfway, e.g. Min 0,
    // Max 30 and MidColorPt 50 give 15.
    if (min_ <= midColorPt_ && midColorPt_ <= max_) return midColorPt_;
    return (static_cast<double>(min_) + max_) / 2;
}

QColor TALProgressBar::ColorAt(double value) const {
    const double mid = MidPoint();
    const double min = min_;
    const double max = max_;
    switch (barColorStyle_) {
        case TBarColorStyle::cs1Color:
            return barColor1_;
        case TBarColorStyle::cs2Colors: {
            const QColor middle = Blend(barColor1_, barColor2_, 0.5);
            // Two colours fade through their own half-way blend placed at the midpoint: with Min
            // 0, mid 15, Max 30, value 15 gets exactly that blend.
            if (value < mid) return Blend(barColor1_, middle, Share(value - min, mid - min));
            return Blend(middle, barColor2_, Share(value - mid, max - mid));
        }
        case TBarColorStyle::cs3Colors:
            break;
    }
    // Color2 is pinned at the midpoint: with Min 0, mid 10, Max 30, value 5 is halfway from Color1
    // to Color2 and value 20 halfway from Color2 to Color3.
    if (value < mid) return Blend(barColor1_, barColor2_, Share(value - min, mid - min));
    return Blend(barColor2_, barColor3_, Share(value - mid, max - mid));
}

int TALProgressBar::BarLength() const {
    const int whole = IsHorizontal(direction_) ? width() : height();
    // The border takes one pixel at each end, so a 200-pixel-wide bar has 198 to fill; never below
    // 0.
    return std::max(0, whole - (showBorder_ ? 2 : 0));
}

int TALProgressBar::FilledLength() const {
    const int length = BarLength();
    // Out of range fills the whole length, and DrawBar has painted it all in the over or under
    // colour.
    if (position_ > max_ || position_ < min_) return length;
    // Position at Min, or an empty range, fills nothing; this also keeps the division below from
    // dividing by zero.
    if (position_ <= min_ || max_ == min_) return 0;
    const double range = std::abs(static_cast<double>(max_) - min_);
    // Example: Min 0, Max 30, length 198: Position 15 gives 99, Position 1 gives 6.6, rounded to
    // 7.
    const double filled = (static_cast<double>(position_) - min_) / range * length;
    return static_cast<int>(RoundHalfEven(filled));
}

QString TALProgressBar::PosText() const {
    if (!caption_.isEmpty()) return caption_;
    if (position_ > max_ && !overText_.isEmpty()) return overText_;
    if (position_ < min_ && !underText_.isEmpty()) return underText_;
    QString number;
    if (!percentage_) {
        number = QString::number(position_);
    } else if (max_ != 0) {
        number = QString::number(RoundHalfEven(static_cast<double>(position_) / max_ * 100));
    }
    return posTextPrefix_ + number + posTextSuffix_;
}

void TALProgressBar::DrawGradient(QImage& barImage) const {
    const int w = barImage.width();
    const int h = barImage.height();
    const double range = static_cast<double>(max_) - min_;
    // One colour per column (or row); i runs to the far edge inclusive, which lies just outside.
    if (IsHorizontal(direction_)) {
        // Returning on zero width also guards the division by w. Example with w 4 and range 0 to
        // 4: left-to-right columns 0 to 3 get values 0 to 3; right-to-left, i 0 maps to x 4 and is
        // skipped, so columns 3 down to 0 get values 1 to 4.
        if (w == 0) return;
        for (int i = 0; i <= w; ++i) {
            const int x = direction_ == TProgressDirection::pdLeftToRight ? i : w - i;
            if (x >= w) continue;
            FillArea(barImage, QRect(x, 0, 1, h), ColorAt(min_ + static_cast<double>(i) / w * range));
        }
    } else {
        if (h == 0) return;
        for (int i = 0; i <= h; ++i) {
            const int y = direction_ == TProgressDirection::pdTopToBottom ? i : h - i;
            if (y >= h) continue;
            FillArea(barImage, QRect(0, y, w, 1), ColorAt(min_ + static_cast<double>(i) / h * range));
        }
    }
}

void TALProgressBar::DrawBarImage(QImage& barImage) const {
    // The bitmap is drawn over what is there, so clearing keeps earlier contents of a reused image
    // from showing through its transparent parts.
    barImage.fill(Qt::transparent);
    if (barBitmap_.isNull()) {
        DrawGradient(barImage);
        return;
    }
    QPainter tiles(&barImage);
    // One extra tile each way covers the remainder: a 198-pixel bar with a 50-pixel bitmap draws
    // 198/50 + 1 = 4 tiles across, and the painter clips the spill.
    const int across = barImage.width() / barBitmap_.width() + 1;
    const int down = barImage.height() / barBitmap_.height() + 1;
    for (int row = 0; row < down; ++row) {
        for (int column = 0; column < across; ++column)
            tiles.drawImage(column * barBitmap_.width(), row * barBitmap_.height(), barBitmap_);
    }
}

void TALProgressBar::DrawBar(QImage& buffer, QImage& barImage, bool& barImageCurrent) const {
    // Only cs1Color without a bitmap takes the plain fill below.
    const bool gradient = barColorStyle_ != TBarColorStyle::cs1Color;
    if (position_ > max_) {
        // Out of range ignores bitmap and gradient; FilledLength reports the full length, so
        // nothing is cut back afterwards.
        FillArea(buffer, buffer.rect(), overColor_);
    } else if (position_ < min_) {
        FillArea(buffer, buffer.rect(), underColor_);
    } else if (!barBitmap_.isNull() || gradient) {
        // The bar image depends on the size, colours and range only, not on Position, so the
        // once-a-second position change reuses it.
        if (barImage.size() != buffer.size()) {
            // A new size discards the cached image; it is redrawn just below.
            barImage = QImage(buffer.size(), QImage::Format_ARGB32_Premultiplied);
            barImageCurrent = false;
        }
        if (!barImageCurrent) {
            DrawBarImage(barImage);
            barImageCurrent = true;
        }
        QPainter onto(&buffer);
        // Source replaces the buffer's pixels with the bar image's, alpha included, instead of
        // blending.
        onto.setCompositionMode(QPainter::CompositionMode_Source);
        onto.drawImage(0, 0, barImage);
    } else {
        FillArea(buffer, buffer.rect(), barColor1_);
    }

    const int length = BarLength();
    // The unfilled part lies at the far end: left-to-right with a border, length 198 and 99 filled
    // paints x 100 to 198 in the background colour.
    const int remaining = length - std::min(FilledLength(), length);
    if (remaining <= 0) return;
    // Inside a border the bar starts at (1,1), matching the two pixels BarLength takes off.
    const QRect inner = showBorder_ ? buffer.rect().adjusted(1, 1, -1, -1) : buffer.rect();
    QRect unfilled;
    switch (direction_) {
        case TProgressDirection::pdLeftToRight:
            unfilled = QRect(inner.left() + length - remaining, inner.top(), remaining, inner.height());
            break;
        case TProgressDirection::pdRightToLeft:
            unfilled = QRect(inner.left(), inner.top(), remaining, inner.height());
            break;
        case TProgressDirection::pdBottomToTop:
            unfilled = QRect(inner.left(), inner.top(), inner.width(), remaining);
            break;
        case TProgressDirection::pdTopToBottom:
            unfilled = QRect(inner.left(), inner.top() + length - remaining, inner.width(), remaining);
            break;
    }
    FillArea(buffer, unfilled, backgroundColor_);
}

void TALProgressBar::DrawBorder(QImage& buffer) const {
    const int w = buffer.width();
    const int h = buffer.height();
    // Top and left take BorderColor1, bottom and right BorderColor2. Because each line stops
    // short, the top covers x 1 to w-1, the left y 0 to h-1 including corner (0,0), the bottom x 1
    // to w-2 and the right y 1 to h-1.
    LineShort(buffer, {w - 1, 0}, {0, 0}, borderColor1_);
    LineShort(buffer, {0, 0}, {0, h}, borderColor1_);
    LineShort(buffer, {1, h - 1}, {w - 1, h - 1}, borderColor2_);
    LineShort(buffer, {w - 1, h - 1}, {w - 1, 0}, borderColor2_);
}

void TALProgressBar::DrawText(QImage& buffer) const {
    const QString text = PosText();
    if (text.isEmpty()) return;
    // Measuring on the buffer makes the metrics follow the dots per metre that Compose sets.
    const QFontMetrics metrics(font(), &buffer);
    const int x = buffer.width() / 2 - metrics.horizontalAdvance(text) / 2;
    // y is the top of the centred text box; adding ascent gives the baseline drawText expects.
    const int y = buffer.height() / 2 - metrics.height() / 2;
    QPainter painter(&buffer);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(x, y + metrics.ascent(), text);
}

void TALProgressBar::Compose(QImage& buffer, QImage& barImage, bool& barImageCurrent) const {
    if (buffer.size() != size()) buffer = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    if (buffer.isNull()) return;
    // Text in points comes out the size it has on the widget.
    buffer.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
    buffer.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
    buffer.fill(Qt::transparent);
    DrawBar(buffer, barImage, barImageCurrent);
    if (showBorder_) DrawBorder(buffer);
    if (showPosText_) DrawText(buffer);
}

QImage TALProgressBar::Render() const {
    QImage buffer;
    QImage barImage;
    // Fresh images and a stale flag make Render draw the bar image anew and leave the widget's
    // cached images untouched.
    bool barImageCurrent = false;
    Compose(buffer, barImage, barImageCurrent);
    return buffer;
}

void TALProgressBar::paintEvent(QPaintEvent* /*event*/) {
    Compose(buffer_, barImage_, barImageCurrent_);
    // Compose leaves buffer_ null for a widget of zero size.
    if (buffer_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, buffer_);
}

void TALProgressBar::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left-button release inside the widget emits clicked, so dragging out before releasing
    // cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void TALProgressBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

}  // namespace ketl
