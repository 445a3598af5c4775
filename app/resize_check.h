#pragma once
// Whether a resize of the window needs the whole code list repainted: a scroll bar that comes
// or goes changes the width of every row.

#include <cstddef>

namespace ketl {

// rowCount * rowHeight <= clientHeight.
bool AllRowsFit(size_t rowCount, int rowHeight, int clientHeight);

class TResizeCheck {
public:
    explicit TResizeCheck(int width = 0) : lastWidth_(width) {}
    // True (and the new values kept) when the width or the fit differs from the last check.
    bool NeedsRepaint(int width, bool allRowsFit);

private:
    int lastWidth_;
    bool allRowsFit_ = false;
};

}  // namespace ketl
