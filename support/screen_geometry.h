#pragma once
// Plain rectangle arithmetic for placing windows, free of any window system so it is testable.

#include <cstdint>
#include <vector>

namespace ketl {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int right() const { return left + width; }    // one past the last column
    int bottom() const { return top + height; }   // one past the last row
    int64_t area() const { return width > 0 && height > 0 ? int64_t{width} * height : 0; }
    bool operator==(const Rect&) const = default;
};

// The overlap of a and b; width/height 0 when they do not overlap.
Rect Intersect(const Rect& a, const Rect& b);

// Where a window with the rectangle form should go so that it lies in one of the work areas
// (the screens' usable rectangles, in order). A form wholly inside the work area it overlaps
// most stays put; otherwise it is moved (and narrowed/shortened only when it is larger than
// the area) into the area it overlaps most, or into the nearest area when it overlaps none.
// No work areas: the form is returned unchanged.
Rect EnsureOnScreen(const Rect& form, const std::vector<Rect>& workAreas);

}  // namespace ketl
