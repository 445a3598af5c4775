/*
 * Tests TALProgressBar by rendering it off screen and reading pixels back: defaults, fill length
 * and rounding, fill direction, border lines, over and under colours, the three-colour gradient
 * and its mid point, colour blending, bitmap tiling, the position text and repaint requests. Most
 * tests turn an image into a text picture with Picture, one symbol per known colour, so a whole
 * image can be compared with a literal. Render draws into a QImage without showing the widget,
 * while grab goes through the widget's own painting and is compared with Render to catch a stale
 * kept image.
 */
#include "testing/qt_application.h"
#include "support/al_progress_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QString>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ketl {
namespace {

// Evaluated during static initialisation, before any test runs; the variable is never read and
// exists only so the call happens.
[[maybe_unused]] ::testing::Environment* const kQtApplication = ::ketl::testing::AddQtApplication();

// Matches the default first bar colour, so default gradients start at (0,128,0) rather than full
// green.
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kYellow(0xFF, 0xFF, 0x00);
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kSilver(0xC0, 0xC0, 0xC0);

// Prints alpha as well, since SameColor compares full rgba values.
std::string Describe(const QColor& c) {
    if (!c.isValid()) return "invalid";
    return "(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue()) +
           "," + std::to_string(c.alpha()) + ")";
}

::testing::AssertionResult SameColor(const QColor& actual, const QColor& expected) {
    // Validity and rgba must both agree, so an invalid colour never matches a valid one even where
    // their rgba values coincide.
    if (actual.isValid() == expected.isValid() && actual.rgba() == expected.rgba())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << Describe(actual) << ", expected " << Describe(expected);
}

// A bar with a plain look that makes fills easy to see: blue on white, no border, no text.
std::unique_ptr<TALProgressBar> PlainBar(int width, int height) {
    auto bar = std::make_unique<TALProgressBar>();
    bar->resize(width, height);
    // One flat colour makes every filled pixel exactly kBlue, which Picture can map to a symbol.
    bar->SetBarColorStyle(TBarColorStyle::cs1Color);
    bar->SetBarColor1(kBlue);
    bar->SetBackgroundColor(kWhite);
    bar->SetShowBorder(false);
    bar->SetShowPosText(false);
    return bar;
}

// The image as text, one line per row: each pixel is the symbol of its colour, '?' for others.
std::string Picture(const QImage& image, const std::vector<std::pair<QColor, char>>& symbols) {
    std::string picture;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            char symbol = '?';
            for (const auto& [color, s] : symbols) {
                // Exact rgba match including alpha; when several entries match, the later one in
                // the list wins.
                if (image.pixelColor(x, y).rgba() == color.rgba()) symbol = s;
            }
            picture += symbol;
        }
        picture += '\n';
    }
    return picture;
}

std::string Rows(const std::string& row, int count) {
    std::string rows;
    // Each row ends in a newline, as Picture writes it.
    for (int i = 0; i < count; ++i) rows += row + "\n";
    return rows;
}

TEST(ProgressBarTest, InitialValues) {
    TALProgressBar bar;
    // A fresh bar is 200 by 20, green-yellow-red over 0..100 with MidColorPt -1, which lies
    // outside the range and so means its middle, and its background comes from the palette's
    // Button colour.
    EXPECT_EQ(bar.size(), QSize(200, 20));
    EXPECT_TRUE(SameColor(bar.BarColor1(), kGreen));
    EXPECT_TRUE(SameColor(bar.BarColor2(), kYellow));
    EXPECT_TRUE(SameColor(bar.BarColor3(), kRed));
    EXPECT_TRUE(SameColor(bar.OverColor(), Qt::black));
    EXPECT_TRUE(SameColor(bar.UnderColor(), Qt::black));
    EXPECT_TRUE(SameColor(bar.BackgroundColor(), bar.palette().color(QPalette::Button)));
    EXPECT_EQ(bar.BarColorStyle(), TBarColorStyle::cs3Colors);
    EXPECT_EQ(bar.Direction(), TProgressDirection::pdLeftToRight);
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.Max(), 100);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(bar.MidColorPt(), -1);
    EXPECT_TRUE(bar.ShowBorder());
    EXPECT_TRUE(bar.ShowPosText());
    EXPECT_FALSE(bar.Percentage());
    EXPECT_TRUE(bar.BarBitmap().isNull());
}

struct FillCase {
    const char* name;
    int min, max, position;
    int width;
    bool border;
    // expectedLength is the inner bar length, the width less one pixel on each side when the
    // border shows; expectedFilled is how much of it gets coloured.
    int expectedLength, expectedFilled;
};

TEST(ProgressBarTest, FilledLength) {
    const int kLowest = std::numeric_limits<int32_t>::min();
    const int kHighest = std::numeric_limits<int32_t>::max();
    // The filled length is the inner length times (position − Min)/(Max − Min), rounded half to
    // even: 4 × 5/8 = 2.5 gives 2, 4 × 7/8 = 3.5 gives 4, and 75 in 50..100 fills half of 100.
    // Positions out of range fill everything, Max = Min fills nothing, the full int32 range must
    // give exactly 100 without overflowing, and a border on a 1-pixel control clamps the length to
    // 0.
    const FillCase cases[] = {
        {"position at Min shows no fill", 0, 100, 0, 200, true, 198, 0},
        {"position at Max fills the length", 0, 100, 100, 200, true, 198, 198},
        {"Max = Min shows no fill", 7, 7, 7, 200, false, 200, 0},
        {"half of 0..100 with border", 0, 100, 50, 200, true, 198, 99},
        {"above Max fills everything", 0, 100, 101, 200, true, 198, 198},
        {"below Min fills everything", 10, 100, 9, 200, false, 200, 200},
        {"share of the range, not of Max", 50, 100, 75, 100, false, 100, 50},
        {"negative range", -100, -50, -75, 100, false, 100, 50},
        {"0.5 rounds to 0", 0, 8, 1, 4, false, 4, 0},
        {"1.5 rounds to 2", 0, 8, 3, 4, false, 4, 2},
        {"2.5 rounds to 2 (half to even)", 0, 8, 5, 4, false, 4, 2},
        {"3.5 rounds to 4", 0, 8, 7, 4, false, 4, 4},
        {"countdown bar half way: 104.5 rounds to 104", 0, 3000, 1500, 209, false, 209, 104},
        {"full 32-bit range does not overflow", kLowest, kHighest, 0, 200, false, 200, 100},
        {"border wider than the control", 0, 100, 50, 1, true, 0, 0},
    };
    for (const FillCase& c : cases) {
        auto bar = PlainBar(c.width, 10);
        bar->SetShowBorder(c.border);
        bar->SetMin(c.min);
        bar->SetMax(c.max);
        bar->SetPosition(c.position);
        EXPECT_EQ(bar->BarLength(), c.expectedLength) << c.name;
        EXPECT_EQ(bar->FilledLength(), c.expectedFilled) << c.name;
        bar->Render();  // must not trip the sanitizers
    }
}

struct DirectionCase {
    const char* name;
    TProgressDirection direction;
    int width, height;
    const char* picture;  // '#' bar, '.' background
};

TEST(ProgressBarTest, FillStartsAtTheNamedSide) {
    // Position 25 of 0..100 over 8 pixels fills 2, placed at the edge the direction starts from:
    // the right end for right to left, the bottom rows for bottom to top.
    const DirectionCase cases[] = {
        {"left to right", TProgressDirection::pdLeftToRight, 8, 2, "##......\n##......\n"},
        {"right to left", TProgressDirection::pdRightToLeft, 8, 2, "......##\n......##\n"},
        {"bottom to top", TProgressDirection::pdBottomToTop, 2, 8, "..\n..\n..\n..\n..\n..\n##\n##\n"},
        {"top to bottom", TProgressDirection::pdTopToBottom, 2, 8, "##\n##\n..\n..\n..\n..\n..\n..\n"},
    };
    for (const DirectionCase& c : cases) {
        auto bar = PlainBar(c.width, c.height);
        bar->SetDirection(c.direction);
        bar->SetPosition(25);
        EXPECT_EQ(Picture(bar->Render(), {{kBlue, '#'}, {kWhite, '.'}}), c.picture) << c.name;
    }
}

TEST(ProgressBarTest, ThinBarWithoutBorderUsesAllRows) {
    auto bar = PlainBar(10, 3);
    bar->SetPosition(50);
    // Without a border all three rows carry the fill: 50% of 10 is 5.
    EXPECT_EQ(Picture(bar->Render(), {{kBlue, '#'}, {kWhite, '.'}}), Rows("#####.....", 3));

    // With a border the first colour takes the top row and left column and the second the right
    // column and bottom row, leaving one inner row of 8 where 50% fills 4.
    bar->SetShowBorder(true);
    bar->SetBorderColor1(kRed);
    bar->SetBorderColor2(kGreen);
    EXPECT_EQ(Picture(bar->Render(), {{kBlue, '#'}, {kWhite, '.'}, {kRed, 'r'}, {kGreen, 'g'}}),
              "rrrrrrrrrr\n"
              "r####....g\n"
              "rggggggggg\n");
}

TEST(ProgressBarTest, BorderLinesEndOnePixelShort) {
    auto bar = PlainBar(6, 4);
    bar->SetPosition(100);
    bar->SetShowBorder(true);
    bar->SetBorderColor1(kRed);
    bar->SetBorderColor2(kGreen);
    const std::vector<std::pair<QColor, char>> symbols{{kBlue, '#'}, {kWhite, '.'}, {kRed, 'r'}, {kGreen, 'g'}};
    // Each border line stops one pixel short of the corner the other colour owns: the top row runs
    // the full width, the right column starts at row 1 and the bottom row at column 1.
    EXPECT_EQ(Picture(bar->Render(), symbols), "rrrrrr\nr####g\nr####g\nrggggg\n");

    // "none" leaves a line out; the bar shows through.
    bar->SetBorderColor1(QColor());
    // With the first colour none, the full bar also covers the top row and left column, so the
    // fill reaches under the border lines.
    EXPECT_EQ(Picture(bar->Render(), symbols), "######\n#####g\n#####g\n#ggggg\n");
    bar->SetBorderColor2(QColor());
    EXPECT_EQ(Picture(bar->Render(), symbols), Rows("######", 4));
}

struct OutOfRangeCase {
    const char* name;
    int position;
    bool border;
    const char* picture;  // 'o' over colour, 'u' under colour, 'r'/'g' border
};

TEST(ProgressBarTest, OutOfRangeFillsWithOverAndUnderColour) {
    // The over or under colour replaces the fill along the whole inner length, however far out of
    // range; with a border only the inner row changes.
    const OutOfRangeCase cases[] = {
        {"above Max", 101, false, "oooooo\noooooo\noooooo\n"},
        {"below Min", -1, false, "uuuuuu\nuuuuuu\nuuuuuu\n"},
        {"above Max inside the border", 1000, true, "rrrrrr\nroooog\nrggggg\n"},
        {"below Min inside the border", -1000, true, "rrrrrr\nruuuug\nrggggg\n"},
    };
    for (const OutOfRangeCase& c : cases) {
        auto bar = PlainBar(6, 3);
        bar->SetOverColor(kSilver);
        bar->SetUnderColor(kYellow);
        bar->SetShowBorder(c.border);
        bar->SetBorderColor1(kRed);
        bar->SetBorderColor2(kGreen);
        bar->SetPosition(c.position);
        EXPECT_EQ(Picture(bar->Render(), {{kSilver, 'o'}, {kYellow, 'u'}, {kRed, 'r'}, {kGreen, 'g'}}), c.picture)
            << c.name;
    }
}

TEST(ProgressBarTest, NoneFillsAreTransparent) {
    auto bar = PlainBar(4, 1);
    // A none background leaves the unfilled half transparent instead of painting it.
    bar->SetBackgroundColor(QColor());
    bar->SetPosition(50);
    const QImage image = bar->Render();
    EXPECT_TRUE(SameColor(image.pixelColor(1, 0), kBlue));
    EXPECT_EQ(image.pixelColor(2, 0).alpha(), 0) << "unfilled part in none";
    // A none over colour likewise draws nothing for a position above Max.
    bar->SetOverColor(QColor());
    bar->SetPosition(101);
    EXPECT_EQ(bar->Render().pixelColor(0, 0).alpha(), 0) << "over colour none";
}

// The default bar at 50 of 0..100: left half from green towards yellow, right half background.
TEST(ProgressBarTest, DefaultGradientAtHalf) {
    TALProgressBar bar;
    bar.SetPosition(50);
    bar.SetShowPosText(false);
    const QImage image = bar.Render();
    ASSERT_EQ(image.size(), QSize(200, 20));
    const QColor background = bar.BackgroundColor();
    struct Column {
        int x;
        QColor color;
    };
    // Each column x shows the colour for value x × 100/200, counted from the control's left edge
    // even with the border: x 99 is 49.5, t 0.99 towards yellow, red 252.45 and green 128 + 125.73
    // = 253.73, both truncated. 99 of the 198 inner pixels are filled, so from x 100 on is
    // background.
    const Column columns[] = {
        {1, QColor(2, 129, 0)},     // value 0.5: t 0.01, channels truncated
        {50, QColor(127, 191, 0)},  // value 25: half way to yellow
        {99, QColor(252, 253, 0)},  // last filled pixel
        {100, background},
        {198, background},
    };
    for (const Column& column : columns) {
        // Rows 1 to 18 lie inside the border, and each must hold the column's one colour.
        for (int y = 1; y <= 18; ++y)
            EXPECT_TRUE(SameColor(image.pixelColor(column.x, y), column.color)) << "x " << column.x << " y " << y;
    }
    // The left column and top row take BorderColor1, the right column and bottom row BorderColor2.
    EXPECT_TRUE(SameColor(image.pixelColor(0, 10), bar.BorderColor1()));
    EXPECT_TRUE(SameColor(image.pixelColor(50, 0), bar.BorderColor1()));
    EXPECT_TRUE(SameColor(image.pixelColor(199, 10), bar.BorderColor2()));
    EXPECT_TRUE(SameColor(image.pixelColor(50, 19), bar.BorderColor2()));
}

struct GradientPixel {
    const char* name;
    TProgressDirection direction;
    int x, y;
    QColor color;
};

// One colour per column or row; the first line of the gradient lies on the starting side.
TEST(ProgressBarTest, GradientFollowsTheDirection) {
    // In the forward directions line k holds value k/2, so the first line is plain green and the
    // last, 99.5, gives t 0.99 from yellow to red and green 2.55 truncated to 2. The reversed
    // directions give line k value (200 − k)/2, so their starting line is 0.5, (2,129,0), and the
    // far line is pure red.
    const GradientPixel cases[] = {
        {"left to right, first column", TProgressDirection::pdLeftToRight, 0, 5, kGreen},
        {"left to right, last column", TProgressDirection::pdLeftToRight, 199, 5, QColor(255, 2, 0)},
        {"right to left, last column", TProgressDirection::pdRightToLeft, 199, 5, QColor(2, 129, 0)},
        {"right to left, first column", TProgressDirection::pdRightToLeft, 0, 5, kRed},
        {"bottom to top, bottom row", TProgressDirection::pdBottomToTop, 5, 199, QColor(2, 129, 0)},
        {"bottom to top, top row", TProgressDirection::pdBottomToTop, 5, 0, kRed},
        {"top to bottom, top row", TProgressDirection::pdTopToBottom, 5, 0, kGreen},
        {"top to bottom, bottom row", TProgressDirection::pdTopToBottom, 5, 199, QColor(255, 2, 0)},
    };
    for (const GradientPixel& c : cases) {
        TALProgressBar bar;
        const bool horizontal = c.direction == TProgressDirection::pdLeftToRight ||
                                c.direction == TProgressDirection::pdRightToLeft;
        // 200 pixels along the fill direction and 10 across, for either orientation.
        bar.resize(horizontal ? 200 : 10, horizontal ? 10 : 200);
        bar.SetDirection(c.direction);
        bar.SetShowBorder(false);
        bar.SetShowPosText(false);
        bar.SetPosition(100);
        const QImage image = bar.Render();
        EXPECT_TRUE(SameColor(image.pixelColor(c.x, c.y), c.color)) << c.name;
        // The whole line has the one colour.
        const int across = horizontal ? image.height() : image.width();
        for (int k = 0; k < across; ++k) {
            const QColor other = horizontal ? image.pixelColor(c.x, k) : image.pixelColor(k, c.y);
            EXPECT_TRUE(SameColor(other, image.pixelColor(c.x, c.y))) << c.name << " at " << k;
        }
    }
}

TEST(ProgressBarTest, MidColorPointOutsideTheRangeIsTheMiddle) {
    auto render = [](int mid) {
        TALProgressBar bar;
        bar.SetShowPosText(false);
        bar.SetPosition(100);
        bar.SetMidColorPt(mid);
        return bar.Render();
    };
    const QImage middle = render(50);
    // Any mid point outside 0..100, below Min or above Max, falls back to the range's middle, so
    // the whole image equals the one for 50.
    for (const int mid : {-1, -7, 101, 150}) EXPECT_EQ(render(mid), middle) << "MidColorPt " << mid;
    EXPECT_NE(render(49), middle) << "a point inside the range moves the gradient";
}

TEST(ProgressBarTest, MidColorPointAtMinUsesTheUpperHalf) {
    TALProgressBar bar;
    bar.SetShowBorder(false);
    bar.SetShowPosText(false);
    bar.SetPosition(100);
    // A mid point at Min leaves the lower half empty, so yellow to red runs over the whole bar:
    // pixel 199 is value 99.5, t 0.995, green 255 × 0.005 = 1.275, truncated to 1.
    bar.SetMidColorPt(0);
    const QImage image = bar.Render();
    EXPECT_TRUE(SameColor(image.pixelColor(0, 5), kYellow));
    EXPECT_TRUE(SameColor(image.pixelColor(199, 5), QColor(255, 1, 0)));

    bar.SetMidColorPt(25);
    EXPECT_TRUE(SameColor(bar.Render().pixelColor(50, 5), kYellow)) << "the middle colour sits at the point";
}

struct ColorCase {
    const char* name;
    TBarColorStyle style;
    int min, max, mid;
    double value;
    QColor expected;
};

TEST(ProgressBarTest, ColorAtValue) {
    // t 0.5 gives red 127.5 and green 128 + 63.5 = 191.5, both truncated.
    const QColor middle(127, 191, 0);  // green and yellow blended half way
    // Two colours blend green to yellow over the whole range, so a quarter in gives red 63.75 and
    // green 159.75, truncated to (63,159,0); with Max = Min the 2-colour bar gives that half-way
    // blend and the 3-colour bar its middle colour.
    const ColorCase cases[] = {
        {"3 colours at Min", TBarColorStyle::cs3Colors, 0, 100, -1, 0, kGreen},
        {"3 colours at the middle", TBarColorStyle::cs3Colors, 0, 100, -1, 50, kYellow},
        {"3 colours at Max", TBarColorStyle::cs3Colors, 0, 100, -1, 100, kRed},
        {"3 colours, odd range has a real middle", TBarColorStyle::cs3Colors, 0, 101, -1, 50.5, kYellow},
        {"2 colours at Min", TBarColorStyle::cs2Colors, 0, 100, -1, 0, kGreen},
        {"2 colours at the middle", TBarColorStyle::cs2Colors, 0, 100, -1, 50, middle},
        {"2 colours a quarter in", TBarColorStyle::cs2Colors, 0, 100, -1, 25, QColor(63, 159, 0)},
        {"2 colours at Max", TBarColorStyle::cs2Colors, 0, 100, -1, 100, kYellow},
        // Halves with no length show the colour they start with, never a NaN blend.
        {"mid point at Max, value Max", TBarColorStyle::cs3Colors, 0, 100, 100, 100, kYellow},
        {"Max = Min", TBarColorStyle::cs3Colors, 5, 5, -1, 5, kYellow},
        {"Max = Min, 2 colours", TBarColorStyle::cs2Colors, 5, 5, -1, 5, middle},
        {"value below a mid point at Min", TBarColorStyle::cs3Colors, 0, 100, 0, -3, kGreen},
    };
    for (const ColorCase& c : cases) {
        TALProgressBar bar;
        bar.SetBarColorStyle(c.style);
        bar.SetMin(c.min);
        bar.SetMax(c.max);
        bar.SetMidColorPt(c.mid);
        // ColorAt takes a double, so values between integers and outside the range can be asked
        // for directly.
        EXPECT_TRUE(SameColor(bar.ColorAt(c.value), c.expected)) << c.name;
    }
}

TEST(ProgressBarTest, EmptyRangeDrawsNoFill) {
    TALProgressBar bar;
    bar.SetShowPosText(false);
    bar.SetShowBorder(false);
    bar.SetMin(5);
    bar.SetMax(5);
    bar.SetPosition(5);
    EXPECT_EQ(Picture(bar.Render(), {{bar.BackgroundColor(), '.'}}), Rows(std::string(200, '.'), 20));
}

TEST(ProgressBarTest, BlendTruncatesAndClamps) {
    const QColor black(0, 0, 0);
    struct Case {
        const char* name;
        QColor c1, c2;
        double t;
        QColor expected;
    } cases[] = {
        {"truncates, never rounds up", black, kWhite, 0.999, QColor(254, 254, 254)},
        {"t below 0 is 0", kGreen, kRed, -1, kGreen},
        {"t above 1 is 1", kGreen, kRed, 2, kRed},
        {"NaN is 0", kGreen, kRed, std::nan(""), kGreen},
        {"none blends as transparent", kWhite, QColor(), 0.5, QColor(127, 127, 127, 127)},
    };
    // Blend truncates each channel, clamps t to 0..1 and takes NaN as 0: 0.999 of black to white
    // is 254.745, giving 254. An invalid colour blends as transparent black, so half way from
    // white gives 127 in every channel including alpha.
    for (const Case& c : cases) EXPECT_TRUE(SameColor(TALProgressBar::Blend(c.c1, c.c2, c.t), c.expected)) << c.name;
}

TEST(ProgressBarTest, BitmapIsTiledFromTheTopLeft) {
    QImage tile(3, 2, QImage::Format_ARGB32);
    const QColor colors[] = {kRed, kGreen, kBlue, kYellow, kSilver, QColor(1, 2, 3)};
    // Tile pixel i sits at column i % 3 and row i / 3, so colors[(y % 2) * 3 + x % 3] is the pixel
    // expected at (x, y) when tiling starts at the top left.
    for (int i = 0; i < 6; ++i) tile.setPixelColor(i % 3, i / 3, colors[i]);

    auto bar = PlainBar(7, 5);
    bar->SetBarBitmap(tile);
    tile.fill(Qt::black);  // the bar keeps its own copy
    bar->SetPosition(100);
    QImage image = bar->Render();
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x)
            EXPECT_TRUE(SameColor(image.pixelColor(x, y), colors[(y % 2) * 3 + x % 3])) << x << "," << y;
    }
    bar->SetPosition(50);  // 3.5 of 7 rounds to 4
    image = bar->Render();
    // Column 3 is the last filled one and restarts the tile at its first column; column 4 is
    // background.
    EXPECT_TRUE(SameColor(image.pixelColor(3, 2), colors[0]));
    EXPECT_TRUE(SameColor(image.pixelColor(4, 2), kWhite));
}

// pbTime of the main window: 3 pixels high, green to red over 3000, silver background.
TEST(ProgressBarTest, CountdownBarConfiguration) {
    TALProgressBar bar;
    bar.resize(209, 3);
    bar.SetBackgroundColor(kSilver);
    bar.SetBarColor2(kGreen);
    bar.SetBorderColor1(QColor());
    bar.SetBorderColor2(QColor());
    bar.SetMax(3000);
    bar.SetShowBorder(false);
    bar.SetShowPosText(false);
    bar.SetPosition(1500);
    // 1500 of 0..3000 over 209 pixels is 104.5, rounded half to even to 104; the fill is flat
    // green because both colours of the lower half are green.
    EXPECT_EQ(Picture(bar.Render(), {{kGreen, '#'}, {kSilver, '.'}}),
              Rows(std::string(104, '#') + std::string(105, '.'), 3));
    bar.SetPosition(3000);
    const QImage full = bar.Render();
    // Column 208 is value 2985.6, t 0.99 from green to red in the upper half: red 252.56 and green
    // 1.22, truncated to (252,1,0).
    for (int y = 0; y < 3; ++y) EXPECT_TRUE(SameColor(full.pixelColor(208, y), QColor(252, 1, 0))) << y;
}

struct TextCase {
    const char* name;
    std::function<void(TALProgressBar&)> setup;
    const char* expected;
};

TEST(ProgressBarTest, PosText) {
    // A caption replaces everything; otherwise over text shows only above Max and under text only
    // below Min, with the number as fallback. Percentage divides by Max, not the range, so 75 with
    // Min 50 reads 75, and rounds half to even: 12.5 gives 12, 37.5 gives 38. With Max 0 only
    // prefix and suffix remain.
    const TextCase cases[] = {
        {"number", [](TALProgressBar& b) { b.SetPosition(50); }, "50"},
        {"prefix and suffix", [](TALProgressBar& b) {
             b.SetPosition(7);
             b.SetPosTextPrefix("T-");
             b.SetPosTextSuffix(" s");
         }, "T-7 s"},
        {"caption wins", [](TALProgressBar& b) {
             b.SetPosition(150);
             b.SetOverText("over");
             b.SetCaption("Caption");
         }, "Caption"},
        {"over text above Max", [](TALProgressBar& b) {
             b.SetPosition(150);
             b.SetOverText("over");
         }, "over"},
        {"number above Max without over text", [](TALProgressBar& b) { b.SetPosition(150); }, "150"},
        {"under text below Min", [](TALProgressBar& b) {
             b.SetPosition(-1);
             b.SetUnderText("under");
             b.SetOverText("over");
         }, "under"},
        {"over text only above Max", [](TALProgressBar& b) {
             b.SetPosition(100);
             b.SetOverText("over");
         }, "100"},
        {"percentage is a share of Max", [](TALProgressBar& b) {
             b.SetMin(50);
             b.SetPosition(75);
             b.SetPercentage(true);
         }, "75"},
        {"percentage rounds half to even", [](TALProgressBar& b) {
             b.SetMax(8);
             b.SetPosition(1);
             b.SetPercentage(true);
             b.SetPosTextSuffix("%");
         }, "12%"},
        {"percentage rounds 37.5 up", [](TALProgressBar& b) {
             b.SetMax(8);
             b.SetPosition(3);
             b.SetPercentage(true);
         }, "38"},
        {"percentage with Max 0 leaves the number out", [](TALProgressBar& b) {
             b.SetMin(-100);
             b.SetMax(0);
             b.SetPosition(-50);
             b.SetPercentage(true);
             b.SetPosTextPrefix("[");
             b.SetPosTextSuffix("%]");
         }, "[%]"},
    };
    for (const TextCase& c : cases) {
        TALProgressBar bar;
        c.setup(bar);
        EXPECT_EQ(bar.PosText().toStdString(), c.expected) << c.name;
    }
}

TEST(ProgressBarTest, TextIsDrawnCentred) {
    TALProgressBar bar;
    bar.SetPosition(50);
    bar.SetBackgroundColor(kWhite);
    QPalette palette = bar.palette();
    palette.setColor(QPalette::WindowText, kBlue);
    bar.setPalette(palette);
    bar.SetShowPosText(false);
    const QImage plain = bar.Render();
    bar.SetShowPosText(true);
    const QImage withText = bar.Render();
    QRect changed;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            // The bounding box of the changed pixels stands for the drawn text; its centre must
            // lie within a few pixels of the control's centre (100, 10).
            if (plain.pixel(x, y) != withText.pixel(x, y)) changed |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(changed.isEmpty()) << "no text drawn";
    EXPECT_LE(std::abs(changed.center().x() - 100), 3) << "horizontal centre " << changed.center().x();
    EXPECT_LE(std::abs(changed.center().y() - 10), 4) << "vertical centre " << changed.center().y();
}

// Counts the repaint requests the setters make.
class CountingBar : public TALProgressBar {
public:
    int requests = 0;

protected:
    // Counts each request and still passes it on, so the bar repaints as usual.
    void Invalidate() override {
        ++requests;
        TALProgressBar::Invalidate();
    }
};

TEST(ProgressBarTest, SettersAskForRepaintOnlyWhenNeeded) {
    struct Case {
        const char* name;
        std::function<void(TALProgressBar&)> change;
        int requests;
    } cases[] = {
        {"same position", [](TALProgressBar& b) { b.SetPosition(0); }, 0},
        {"new position", [](TALProgressBar& b) { b.SetPosition(1); }, 1},
        {"same caption", [](TALProgressBar& b) { b.SetCaption(""); }, 0},
        {"new caption", [](TALProgressBar& b) { b.SetCaption("x"); }, 1},
        {"other setters always ask", [](TALProgressBar& b) { b.SetMax(100); }, 1},
        {"bitmap", [](TALProgressBar& b) { b.SetBarBitmap(QImage(2, 2, QImage::Format_ARGB32)); }, 1},
        {"over and under values show at the next repaint", [](TALProgressBar& b) {
             b.SetOverText("o");
             b.SetOverColor(kRed);
             b.SetUnderText("u");
             b.SetUnderColor(kRed);
         }, 0},
    };
    // Position and caption ask for a repaint only when the value changes; SetMax asks even for the
    // 100 it already has, and over and under text and colours never ask, showing at the next
    // repaint.
    for (const Case& c : cases) {
        CountingBar bar;
        c.change(bar);
        EXPECT_EQ(bar.requests, c.requests) << c.name;
    }
}

// Painting keeps the bar image between paints; every setting it depends on must redraw it.
TEST(ProgressBarTest, PaintedBarFollowsLaterChanges) {
    // Each change must make the next paint match a fresh Render; the last case changes the bar
    // colour while the over colour shows, then returns in range. The left pixel is the green of
    // value 0 except right to left, where 50% leaves it silver background.
    struct Case {
        const char* name;
        std::function<void(TALProgressBar&)> change;
        QColor leftPixel;
    } cases[] = {
        {"position only", [](TALProgressBar& b) { b.SetPosition(90); }, kGreen},
        {"first colour", [](TALProgressBar& b) { b.SetBarColor1(kBlue); }, kBlue},
        {"style", [](TALProgressBar& b) { b.SetBarColorStyle(TBarColorStyle::cs1Color); }, kGreen},
        {"direction", [](TALProgressBar& b) { b.SetDirection(TProgressDirection::pdRightToLeft); }, kSilver},
        {"range", [](TALProgressBar& b) { b.SetMin(-100); }, kGreen},
        {"bitmap", [](TALProgressBar& b) {
             QImage tile(1, 1, QImage::Format_ARGB32);
             tile.fill(kRed);
             b.SetBarBitmap(tile);
         }, kRed},
        {"size", [](TALProgressBar& b) { b.resize(40, 3); }, kGreen},
        {"out of range and back after a colour change", [](TALProgressBar& b) {
             b.SetPosition(200);
             (void)b.grab();
             b.SetBarColor1(kBlue);
             (void)b.grab();
             b.SetPosition(50);
         }, kBlue},
    };
    for (const Case& c : cases) {
        TALProgressBar bar;
        bar.resize(20, 3);
        bar.SetBackgroundColor(kSilver);
        bar.SetBarColor2(kGreen);
        bar.SetShowBorder(false);
        bar.SetShowPosText(false);
        bar.SetPosition(50);
        (void)bar.grab();  // paints once, which keeps the bar image
        c.change(bar);
        // Both images go to RGB32 so the grab's pixel format does not decide the comparison.
        const QImage painted = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(SameColor(painted.pixelColor(0, 1), c.leftPixel)) << c.name;
        const QImage fresh = bar.Render().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(painted.size(), fresh.size()) << c.name;
        for (int y = 0; y < fresh.height(); ++y) {
            for (int x = 0; x < fresh.width(); ++x) {
                ASSERT_EQ(painted.pixel(x, y), fresh.pixel(x, y))
                    << c.name << ": the painted bar differs from a fresh one at " << x << "," << y;
            }
        }
    }
}

TEST(ProgressBarTest, ZeroSizeRendersNothing) {
    TALProgressBar bar;
    bar.resize(0, 3);
    // A zero width or height gives a null image rather than an empty drawing.
    EXPECT_TRUE(bar.Render().isNull());
    bar.resize(5, 0);
    EXPECT_TRUE(bar.Render().isNull());
}

}  // namespace
}  // namespace ketl
