/*
 * Compares each resize with the last one seen and asks for a repaint only when something differs.
 */
#include "app/resize_check.h"

#include <cstdint>

namespace ketl {

bool AllRowsFit(size_t rowCount, int rowHeight, int clientHeight) {
    // Widened to 64 bits so that a long list times the row height cannot overflow int.
    return static_cast<int64_t>(rowCount) * rowHeight <= clientHeight;
}

bool TResizeCheck::NeedsRepaint(int width, bool allRowsFit) {
    if (width == lastWidth_ && allRowsFit == allRowsFit_) return false;
    lastWidth_ = width;
    allRowsFit_ = allRowsFit;
    return true;
}

}  // namespace ketl
