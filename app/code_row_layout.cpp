#include "app/code_row_layout.h"

#include <algorithm>

namespace ketl {

std::string_view ShownCode(std::string_view code, bool hideCodes, bool selected) {
    return hideCodes && !selected ? kHiddenCode : code;
}

RowLayout LayoutCodeRow(const Rect& rect, bool smallText, int codeWidth, int nameWidth) {
    RowLayout layout;
    // From (left + 2, top + 2) to (right - 2, bottom - 1), right and bottom exclusive.
    layout.Frame = {rect.left + 2, rect.top + 2, rect.width - 4, rect.height - 3};
    layout.Corner = smallText ? 5 : 9;
    if (smallText) {
        layout.CodeCellHeight = kSmallCellHeight;
        layout.NameCellHeight = kSmallCellHeight;
        layout.Code = {rect.right() - codeWidth - 5, rect.top + 3, rect};
        // The name ends where the code begins, so the code is always readable.
        const int nameLeft = rect.left + 5;
        const int nameRight = std::max(nameLeft, layout.Code.X - kNameCodeGap);
        layout.Name = {nameLeft, rect.top + 3, {rect.left, rect.top, nameRight - rect.left, rect.height}};
        layout.NameMaxWidth = nameRight - nameLeft;
        return layout;
    }
    layout.CodeCellHeight = kCodeCellHeight;
    layout.NameCellHeight = kNameCellHeight;
    layout.Code = {rect.left + (rect.width - codeWidth) / 2, rect.top + 3, rect};
    if (nameWidth <= rect.width - 8) {
        layout.Name = {rect.left + (rect.width - nameWidth) / 2, rect.top + 23, rect};
    } else {
        // Too wide to centre: from the left, cut at the frame.
        layout.Name = {rect.left + 4, rect.top + 23, {rect.left + 4, rect.top + 2, rect.width - 8, rect.height - 4}};
    }
    return layout;
}

RowColours RowColoursFor(bool selected, bool warning, const RowPalette& palette) {
    if (selected) return {palette.Highlight, warning ? kSelectedWarningText : palette.HighlightText};
    return {kRowBackground, warning ? kWarningText : palette.Text};
}

}  // namespace ketl
