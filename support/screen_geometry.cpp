/*
 * Places a window rectangle with plain integer arithmetic, right and bottom being exclusive.
 * Intersect measures overlap; EnsureOnScreen picks the work area with the largest overlap or, when
 * none overlaps, the one with the smallest CornerDistanceSum, and FitAxis then moves the form into
 * that area one axis at a time, shrinking it only when it is larger than the area.
 */
#include "support/screen_geometry.h"

#include <algorithm>
#include <cmath>

namespace ketl {

namespace {

// Sums the 16 distances between each corner of a and each corner of b; a smaller sum counts as
// nearer when no area overlaps the form.
double CornerDistanceSum(const Rect& a, const Rect& b) {
    const int ax[] = {a.left, a.right()};
    const int ay[] = {a.top, a.bottom()};
    const int bx[] = {b.left, b.right()};
    const int by[] = {b.top, b.bottom()};
    double sum = 0;
    for (int x1 : ax) {
        for (int y1 : ay) {
            for (int x2 : bx) {
                for (int y2 : by) {
                    sum += std::hypot(static_cast<double>(x1) - x2, static_cast<double>(y1) - y2);
                }
            }
        }
    }
    return sum;
}

// Moves (and if need be shrinks) one axis of the form into [areaStart, areaStart + areaSize).
void FitAxis(int& start, int& size, int areaStart, int areaSize) {
    if (start < areaStart) {
        start = areaStart;
    }
    // Widened to 64 bits so start + size cannot overflow int. Example: start 100, size 300, area
    // 0..320 gives 400 > 320, so start becomes 20.
    if (int64_t{start} + size > int64_t{areaStart} + areaSize) {
        if (size <= areaSize) {
            start = areaStart + areaSize - size;
        } else {
            // The form is larger than the area along this axis, so it starts at the area's edge
            // and is cut to the area's size.
            start = areaStart;
            size = areaSize;
        }
    }
}

}  // namespace

Rect Intersect(const Rect& a, const Rect& b) {
    const int left = std::max(a.left, b.left);
    const int top = std::max(a.top, b.top);
    const int right = std::min(a.right(), b.right());
    const int bottom = std::min(a.bottom(), b.bottom());
    // When a and b are disjoint the extents come out negative and are clamped to 0, so area()
    // reports no overlap.
    return Rect{left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

Rect EnsureOnScreen(const Rect& form, const std::vector<Rect>& workAreas) {
    if (workAreas.empty()) {
        return form;
    }
    const Rect* chosen = nullptr;
    int64_t bestOverlap = 0;
    for (const Rect& area : workAreas) {
        const int64_t overlap = Intersect(form, area).area();
        if (overlap > bestOverlap) {  // strict: the first area wins a tie
            bestOverlap = overlap;
            chosen = &area;
        }
    }
    // chosen is still null when no area has a positive overlap, which includes every form with
    // zero width or height, so those go to the distance search.
    if (chosen != nullptr) {
        if (bestOverlap >= form.area()) {
            return form;  // wholly visible
        }
    } else {
        double nearest = 0;
        for (const Rect& area : workAreas) {
            const double distance = CornerDistanceSum(form, area);
            // The later area wins a tie; the slack absorbs rounding of equal sums added in
            // another order.
            if (chosen == nullptr || distance <= nearest + 1e-6) {
                nearest = distance;
                chosen = &area;
            }
        }
    }
    Rect placed = form;
    FitAxis(placed.left, placed.width, chosen->left, chosen->width);
    FitAxis(placed.top, placed.height, chosen->top, chosen->height);
    return placed;
}

}  // namespace ketl
