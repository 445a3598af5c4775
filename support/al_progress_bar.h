#pragma once
// TALProgressBar: a drawn bar that shows Position between Min and Max, filled with one colour,
// a two- or three-colour gradient or a tiled bitmap, with an optional two-colour border and a
// centred text. Each paint is composed in an off-screen image and copied in one step, so the
// bar does not flicker when it changes every second.
//
// Colours are QColor; an invalid QColor (QColor()) stands for "none": an area filled with it is
// transparent, so the parent shows through, and a border line in it is left out.

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

class QMouseEvent;
class QPaintEvent;

namespace ketl {

// The side where the fill starts is the first named.
enum class TProgressDirection { pdLeftToRight, pdRightToLeft, pdBottomToTop, pdTopToBottom };
enum class TBarColorStyle { cs1Color, cs2Colors, cs3Colors };

class TALProgressBar : public QWidget {
    Q_OBJECT

public:
    // 200 x 20; background, border colours and text colour from the widget's palette
    // (button face, button shadow, button highlight, window text).
    explicit TALProgressBar(QWidget* parent = nullptr);

    // Every setter stores the value and asks for a repaint; SetPosition and SetCaption only
    // when the value changes. OverText, OverColor, UnderText and UnderColor only show at the
    // next repaint.
    QColor BackgroundColor() const { return backgroundColor_; }  // initial: button face
    void SetBackgroundColor(const QColor& color);
    // When not null, tiled from the top-left corner instead of the colours. Copied on setting.
    const QImage& BarBitmap() const { return barBitmap_; }
    void SetBarBitmap(const QImage& bitmap);
    QColor BarColor1() const { return barColor1_; }  // at Min; initial green 0x008000
    void SetBarColor1(const QColor& color);
    QColor BarColor2() const { return barColor2_; }  // at the mid point (3 colours) or Max (2); yellow
    void SetBarColor2(const QColor& color);
    QColor BarColor3() const { return barColor3_; }  // at Max (3 colours); red
    void SetBarColor3(const QColor& color);
    TBarColorStyle BarColorStyle() const { return barColorStyle_; }  // initial cs3Colors
    void SetBarColorStyle(TBarColorStyle style);
    QColor BorderColor1() const { return borderColor1_; }  // top and left line; button shadow
    void SetBorderColor1(const QColor& color);
    QColor BorderColor2() const { return borderColor2_; }  // bottom and right line; button highlight
    void SetBorderColor2(const QColor& color);
    TProgressDirection Direction() const { return direction_; }  // initial pdLeftToRight
    void SetDirection(TProgressDirection direction);
    int Max() const { return max_; }  // initial 100
    void SetMax(int max);
    int Min() const { return min_; }  // initial 0
    void SetMin(int min);
    bool Percentage() const { return percentage_; }  // text shows Position as a share of Max
    void SetPercentage(bool percentage);
    int Position() const { return position_; }
    void SetPosition(int position);
    QString PosTextPrefix() const { return posTextPrefix_; }
    void SetPosTextPrefix(const QString& prefix);
    QString PosTextSuffix() const { return posTextSuffix_; }
    void SetPosTextSuffix(const QString& suffix);
    bool ShowBorder() const { return showBorder_; }  // initial true
    void SetShowBorder(bool show);
    bool ShowPosText() const { return showPosText_; }  // initial true
    void SetShowPosText(bool show);
    QString OverText() const { return overText_; }  // shown while Position > Max
    void SetOverText(const QString& text) { overText_ = text; }
    QColor OverColor() const { return overColor_; }  // fill while Position > Max; black
    void SetOverColor(const QColor& color) { overColor_ = color; }
    QString UnderText() const { return underText_; }  // shown while Position < Min
    void SetUnderText(const QString& text) { underText_ = text; }
    QColor UnderColor() const { return underColor_; }  // fill while Position < Min; black
    void SetUnderColor(const QColor& color) { underColor_ = color; }
    QString Caption() const { return caption_; }  // when not empty, shown instead of the number
    void SetCaption(const QString& caption);
    // Where the gradient passes its middle colour; outside Min..Max: the middle of the range.
    int MidColorPt() const { return midColorPt_; }  // initial -1
    void SetMidColorPt(int value);

    // One paint composed off-screen (bar, border, text), the size of the widget. Needs no screen.
    QImage Render() const;

    // The text the bar shows (drawn only with ShowPosText): Caption; else OverText above Max or
    // UnderText below Min when set; else prefix + number + suffix. With Percentage the number is
    // Position / Max * 100 rounded half to even; with Max = 0 that share does not exist and the
    // number is left out (prefix + suffix).
    QString PosText() const;
    // Pixels available along the direction (minus 2 for the border) and how many of them are
    // filled: Position outside Min..Max fills all; otherwise
    // (Position - Min) / |Max - Min| * length rounded half to even, 0 when Max = Min.
    int BarLength() const;
    int FilledLength() const;
    // The gradient colour at a value. A half of the gradient with no length (mid point equal to
    // Max, or Max = Min) shows the colour it starts with: the middle colour.
    QColor ColorAt(double value) const;
    // c1 * (1 - t) + c2 * t per channel (alpha included), truncated; t clamped to 0..1.
    static QColor Blend(const QColor& c1, const QColor& c2, double t);

    QSize sizeHint() const override { return {200, 20}; }

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Asks for a repaint; every setter that changes the picture goes through here.
    virtual void Invalidate();

private:
    // barImageCurrent says whether barImage already holds the bar for the present settings;
    // drawing it sets the flag.
    void Compose(QImage& buffer, QImage& barImage, bool& barImageCurrent) const;
    void DrawBar(QImage& buffer, QImage& barImage, bool& barImageCurrent) const;
    // A setting the bar image depends on changed: redraw it at the next paint.
    void BarChanged();
    // The whole control's bar: the tiled bitmap, or the gradient.
    void DrawBarImage(QImage& barImage) const;
    void DrawGradient(QImage& barImage) const;
    void DrawBorder(QImage& buffer) const;
    void DrawText(QImage& buffer) const;
    double MidPoint() const;

    QColor backgroundColor_;
    QImage barBitmap_;
    QColor barColor1_{0x00, 0x80, 0x00};
    QColor barColor2_{0xFF, 0xFF, 0x00};
    QColor barColor3_{0xFF, 0x00, 0x00};
    TBarColorStyle barColorStyle_ = TBarColorStyle::cs3Colors;
    QColor borderColor1_;
    QColor borderColor2_;
    TProgressDirection direction_ = TProgressDirection::pdLeftToRight;
    int max_ = 100;
    int min_ = 0;
    bool percentage_ = false;
    int position_ = 0;
    QString posTextPrefix_;
    QString posTextSuffix_;
    bool showBorder_ = true;
    bool showPosText_ = true;
    QString overText_;
    QColor overColor_{Qt::black};
    QString underText_;
    QColor underColor_{Qt::black};
    QString caption_;
    int midColorPt_ = -1;

    // Reused by paintEvent so a tick does not allocate; resized to the widget when it changes.
    QImage buffer_;
    QImage barImage_;
    bool barImageCurrent_ = false;
};

}  // namespace ketl
