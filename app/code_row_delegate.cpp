/*
 * Paints each row of the code list. paint reads name and code from the model's roles and hands
 * them to PaintRow, which takes geometry and colours from the layout functions and only measures
 * text and draws. Fonts are fitted to fixed cell heights and cached by font key and height in
 * fonts_, which is mutable because paint is const. SetSettings applies to every row on the next
 * paint, and sizeHint uses the same SmallText flag for the row height.
 */
#include "app/code_row_delegate.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QStyle>

#include "app/app_options.h"
#include "app/code_list_model.h"

namespace ketl {
namespace {

QColor ToColor(const Rgb& c) { return QColor(c.R, c.G, c.B); }
Rgb ToRgb(const QColor& c) {
    return {static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue())};
}
QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.width, r.height); }

void DrawTextAt(QPainter& painter, const QFont& font, const TextPlace& place, const QString& text) {
    painter.setFont(font);
    // Clipping is turned off again after the text, so the name is not cut by the code's clip.
    painter.setClipRect(ToQRect(place.Clip));
    // The place is the top of the text cell; Qt draws from the base line.
    painter.drawText(place.X, place.Y + QFontMetrics(font).ascent(), text);
    painter.setClipping(false);
}

}  // namespace

TCodeRowDelegate::TCodeRowDelegate(QObject* parent) : QAbstractItemDelegate(parent) {}

QFont TCodeRowDelegate::FontWithCellHeight(const QFont& base, int cellHeight) const {
    // The key joins the font's key with the height, so one font at 23 and at 13 pixels makes two
    // entries.
    const QString key = base.key() + QLatin1Char('/') + QString::number(cellHeight);
    if (const auto found = fonts_.constFind(key); found != fonts_.constEnd()) return *found;
    QFont font = base;
    // Steps the pixel size down from cellHeight and stops at the first size whose height fits. If
    // none above 1 fits, the font stays at 2 pixels.
    for (int size = cellHeight; size > 1; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() <= cellHeight) break;
    }
    fonts_.insert(key, font);
    return font;
}

void TCodeRowDelegate::PaintRow(QPainter& painter, const QRect& rect, const QString& name, const QString& code,
                                bool selected, const QFont& listFont, const QPalette& palette) const {
    const CodeRowSettings& settings = settings_;
    painter.save();
    // With antialiasing off the one-pixel frame lines fall on whole pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const Rect row{rect.left(), rect.top(), rect.width(), rect.height()};
    painter.fillRect(rect, ToColor(kListBackground));

    // The Active colour group is used whatever the window's state, so a selected row looks the
    // same with or without focus.
    const RowPalette rowPalette{ToRgb(palette.color(QPalette::Active, QPalette::Highlight)),
                                ToRgb(palette.color(QPalette::Active, QPalette::HighlightedText)),
                                ToRgb(palette.color(QPalette::Active, QPalette::Text))};
    const RowColours colours = RowColoursFor(selected, settings.Warning, rowPalette);
    const QString shownCode =
        QString::fromStdString(std::string(ShownCode(code.toStdString(), settings.HideCodes, selected)));

    const QFont codeFont =
        FontWithCellHeight(listFont, settings.SmallText ? kSmallCellHeight : kCodeCellHeight);
    const QFont nameFont =
        FontWithCellHeight(listFont, settings.SmallText ? kSmallCellHeight : kNameCellHeight);
    const RowLayout layout =
        LayoutCodeRow(row, settings.SmallText, QFontMetrics(codeFont).horizontalAdvance(shownCode),
                      QFontMetrics(nameFont).horizontalAdvance(name));

    // The frame: a one-pixel grey line on the outermost pixels of Frame (a one-pixel pen
    // around a QRect covers one pixel more than its width and height).
    painter.setPen(QPen(ToColor(kFrameColour), 1));
    painter.setBrush(ToColor(colours.Fill));
    const QRect frame(layout.Frame.left, layout.Frame.top, layout.Frame.width - 1, layout.Frame.height - 1);
    // Corner is the width and height of the corner ellipses; drawRoundedRect takes radii, so 9
    // becomes 4.5.
    const qreal radius = layout.Corner / 2.0;
    painter.drawRoundedRect(frame, radius, radius, Qt::AbsoluteSize);

    painter.setPen(ToColor(colours.Text));
    painter.setBrush(Qt::NoBrush);
    DrawTextAt(painter, codeFont, layout.Code, shownCode);
    // -1 marks a name on a line of its own, drawn whole and cut only by the clip. Otherwise the
    // name is elided to end before the code.
    const QString shownName = layout.NameMaxWidth < 0
                                  ? name
                                  : QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, layout.NameMaxWidth);
    DrawTextAt(painter, nameFont, layout.Name, shownName);
    painter.restore();
}

void TCodeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString code = index.data(TCodeListModel::CodeRole).toString();
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    PaintRow(*painter, option.rect, name, code, selected, option.font, option.palette);
    // An empty code means no refresh has run yet, so the callback starts after the first codes. It
    // runs once for each row painted.
    if (!code.isEmpty() && onCodeDrawn_) onCodeDrawn_();
}

QSize TCodeRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The width follows the view's rect; the height is 20 in small text mode and 40 otherwise.
    return {option.rect.width(), settings_.SmallText ? kSmallRowHeight : kRowHeight};
}

}  // namespace ketl
