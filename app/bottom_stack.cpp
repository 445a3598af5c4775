/*
 * Walks upward from the bottom edge, subtracting each visible height. With clientHeight 300,
 * scroll 0 and heights 20 then 6, the Tops are 280 and 274.
 */
#include "app/bottom_stack.h"

namespace ketl {

void StackBottomControls(int clientHeight, int scrollPosition, std::vector<StackedControl>& controls) {
    int bottom = clientHeight - scrollPosition;
    for (StackedControl& control : controls) {
        if (!control.Visible) continue;
        control.Top = bottom - control.Height;
        bottom -= control.Height;
    }
}

}  // namespace ketl
