#pragma once
// Geometry and colours of one row of the code list, as plain arithmetic so the drawing code
// only measures texts and paints.

#include <cstdint>
#include <string>
#include <string_view>

#include "support/screen_geometry.h"

namespace ketl {

// Font cell heights in pixels (ascent + descent) for the two texts of a row.
inline constexpr int kCodeCellHeight = 23;
inline constexpr int kNameCellHeight = 13;
inline constexpr int kSmallCellHeight = 14;

inline constexpr std::string_view kHiddenCode = "******";

// The text to draw for a row's code: the code itself, or the mask while codes are hidden
// and the row is not selected.
std::string_view ShownCode(std::string_view code, bool hideCodes, bool selected);

struct TextPlace {
    int X = 0;      // left edge of the text
    int Y = 0;      // top of the text cell
    Rect Clip;      // nothing is drawn outside
    bool operator==(const TextPlace&) const = default;
};

struct RowLayout {
    Rect Frame;           // the rounded frame's box
    int Corner = 0;       // width and height of the corner ellipses
    int CodeCellHeight = 0;
    int NameCellHeight = 0;
    TextPlace Code;
    TextPlace Name;
    // Widest the name may be drawn; a longer one is cut short with an ellipsis. -1: no limit
    // but the clip (a name on a line of its own).
    int NameMaxWidth = -1;
};

// The space kept between the end of a name and the code beside it in small text mode.
inline constexpr int kNameCodeGap = 5;

// The layout of a row in rect with the measured widths of its code and name texts.
RowLayout LayoutCodeRow(const Rect& rect, bool smallText, int codeWidth, int nameWidth);

struct Rgb {
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
    bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kListBackground{247, 247, 247};
inline constexpr Rgb kRowBackground{255, 255, 255};
inline constexpr Rgb kFrameColour{128, 128, 128};
inline constexpr Rgb kWarningText{127, 0, 0};
inline constexpr Rgb kSelectedWarningText{255, 208, 208};

// The desktop's colours a row takes when it is not in warning.
struct RowPalette {
    Rgb Highlight;
    Rgb HighlightText;
    Rgb Text;  // the list font's colour
};

struct RowColours {
    Rgb Fill;  // inside the frame
    Rgb Text;  // code and name alike
    bool operator==(const RowColours&) const = default;
};

RowColours RowColoursFor(bool selected, bool warning, const RowPalette& palette);

}  // namespace ketl
