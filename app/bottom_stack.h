#pragma once
// Stacking of the bottom-aligned controls (update panel, clock line, countdown bar) from the
// bottom edge of the window's client area upwards.

#include <vector>

namespace ketl {

struct StackedControl {
    bool Visible = true;
    int Height = 0;
    int Top = 0;  // set by StackBottomControls for visible controls
};

// Places the visible controls, in list order, one above the other: the first sits on the
// bottom edge (clientHeight - scrollPosition), each next one on top of the previous.
// Hidden controls are skipped and keep their Top.
void StackBottomControls(int clientHeight, int scrollPosition, std::vector<StackedControl>& controls);

}  // namespace ketl
