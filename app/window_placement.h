#pragma once
// The window placement string ("WindowPos"): where the window stands relative to the work area
// of its monitor, so that it comes back at the same edge after the desktop changes size.
// Plain arithmetic over a window description and the monitors' work areas; the window code
// fills PlacementWindow from its screens and applies the result.
//
// Format: fields of an upper-case key letter followed at once by a number, no separators,
// written in the order M S L T W H, e.g. "M0S0L1T0.25H0.6".
//   M  monitor number (index into the monitor list)
//   S  window state (0 normal, 1 minimized, 2 maximized)
//   L  (left - area left) / (area width - window width)
//   T  (top - area top) / (area height - window height)
//   W  window width / area width
//   H  window height / area height
// The area width and height used here are one more than the work area's extent, on writing
// and on reading alike.

#include <string>
#include <string_view>
#include <vector>

#include "support/screen_geometry.h"

namespace ketl {

// Which fields to write or read (bit set).
inline constexpr unsigned kPlaceLeft = 1;
inline constexpr unsigned kPlaceTop = 2;
inline constexpr unsigned kPlaceWidth = 4;
inline constexpr unsigned kPlaceHeight = 8;
inline constexpr unsigned kPlaceMonitor = 16;
// The program stores everything but the width, and reads everything.
inline constexpr unsigned kPlacementWriteFlags = kPlaceLeft | kPlaceTop | kPlaceHeight | kPlaceMonitor;  // 27
inline constexpr unsigned kPlacementReadFlags = kPlacementWriteFlags | kPlaceWidth;                     // 31

// The numbers are those written after "S".
enum class WindowShowState { Normal = 0, Minimized = 1, Maximized = 2 };

// A monitor's usable rectangle as the desktop reports it (Qt: QScreen::availableGeometry()).
// width and height are the extent; the +1 of the format is added here, not by the caller.
using WorkArea = Rect;

// What the writer reads from the window and the reader changes in it. Coordinates are the
// outer frame in desktop pixels.
struct PlacementWindow {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    WindowShowState State = WindowShowState::Normal;
    int MinWidth = 0;
    int MaxWidth = 0;   // 0: no maximum
    int MinHeight = 0;
    int MaxHeight = 0;  // 0: no maximum
    // Index into the monitor list of the monitor that holds the window; -1 when none does.
    // Only the writer uses it.
    int Monitor = -1;
};

// The placement string of the window. monitors are in the desktop's order with the primary
// monitor first (QGuiApplication::screens() order); a window on no known monitor is measured
// against the first one. decimalSeparator is the user's ('.' or ','). A fraction that cannot
// be computed (zero divisor: the window exactly one pixel narrower or lower than the area)
// ends the text there; with no monitors at all only the state is written. Never throws.
std::string SaveWindowPos(const PlacementWindow& window, const std::vector<WorkArea>& monitors,
                          unsigned flags, char decimalSeparator);

// Applies a placement string to the window. Reference is the first monitor, or monitor M when
// kPlaceMonitor is set and M is in range. Unreadable fields (also negative fractions, whose
// minus sign ends the number, and states other than 0..2) are skipped. Applied in this order,
// stopping at the first value that does not fit the coordinate range: W and H (only when the
// state read is normal; clamped to the window's limits), L, T, then the state (normal when the
// text has no S). With no monitors only the state is applied. Never throws.
// Returns which of kPlaceLeft and kPlaceTop were applied: a window whose edges the text does not
// place is left where the desktop puts it.
unsigned RestoreWindowPos(PlacementWindow& window, std::string_view text, unsigned flags,
                          const std::vector<WorkArea>& monitors, char decimalSeparator);

}  // namespace ketl
