/*
 * Saves a window's place as short text relative to one monitor's work area and restores it from
 * such text. SaveWindowPos writes a monitor key M, the show state S, and left, top, width and
 * height as fractions. RestoreWindowPos reads the keys in any order through ReadPlacement, then
 * applies the sizes first, because the position fractions are measured against the room the new
 * size leaves, then the position, and the state last. The flags choose which fields take part. The
 * decimal separator is passed in by the caller.
 */
#include "app/window_placement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>

namespace ketl {
namespace {

// Up to 15 significant digits, trailing zeros dropped, always positional: the reader knows
// only digits and separators, so an exponent form would be read back as a different number.
// std::to_chars, unlike printf, ignores the process locale (which the toolkit takes from the
// environment), so the only separator in the text is the one put in here.
std::string FormatFraction(double value, char decimalSeparator) {
    value += 0.0;  // -0 becomes 0
    char scientific[32];
    // Scientific form with 14 decimals carries 15 significant digits. Only its exponent is used,
    // to choose how many fixed decimals keep those digits.
    const auto sci = std::to_chars(std::begin(scientific), std::end(scientific), value,
                                   std::chars_format::scientific, 14);
    if (sci.ec != std::errc()) return "0";
    const char* exponentText = std::find(scientific, sci.ptr, 'e') + 1;
    // std::from_chars does not accept a leading '+', so it is stepped over.
    if (exponentText < sci.ptr && *exponentText == '+') ++exponentText;
    int exponent = 0;
    std::from_chars(exponentText, sci.ptr, exponent);
    // For example, 0.25 gives exponent -1 and 15 decimals, "0.250000000000000", which the trimming
    // below turns into "0.25".
    const int decimals = exponent >= 14 ? 0 : 14 - exponent;
    char fixed[512];
    const auto fix = std::to_chars(std::begin(fixed), std::end(fixed), value, std::chars_format::fixed, decimals);
    if (fix.ec != std::errc()) return "0";
    std::string text(fixed, fix.ptr);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    const size_t point = text.find('.');
    if (point != std::string::npos) text[point] = decimalSeparator;
    return text;
}

// Both separators count, so a run ends at the same place whichever separator the user has. A minus
// sign is not included, so a key followed by '-' reads as no value.
bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == ','; }

// A run of digits with at most one decimal separator of the user's kind; the other
// separator makes the run unreadable, as a locale-bound conversion would.
std::optional<double> ParseRun(std::string_view run, char decimalSeparator) {
    std::string text;
    bool separatorSeen = false;
    bool digitSeen = false;
    for (char c : run) {
        if (c >= '0' && c <= '9') {
            digitSeen = true;
            text += c;
        } else if (c == decimalSeparator && !separatorSeen) {
            separatorSeen = true;
            text += '.';
        } else {
            return std::nullopt;
        }
    }
    // An empty run, or one holding only a separator, is no value.
    if (!digitSeen) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                           std::chars_format::fixed);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Truncation towards zero into a coordinate; nothing when it does not fit.
std::optional<int> TruncToInt(double value) {
    const double whole = std::trunc(value);
    // The negated comparison also rejects NaN, which fails every comparison.
    if (!(whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(whole);
}

struct PlacementReading {
    std::optional<double> Left, Top, Width, Height;
    WindowShowState State = WindowShowState::Normal;
    size_t Monitor = 0;
};

PlacementReading ReadPlacement(std::string_view text, unsigned flags, size_t monitorCount,
                               char decimalSeparator) {
    PlacementReading reading;
    size_t i = 0;
    while (i < text.size()) {
        const char key = text[i];
        // Any other character is skipped one at a time, so unknown letters and stray text between
        // fields are ignored.
        if (key != 'H' && key != 'L' && key != 'M' && key != 'S' && key != 'T' && key != 'W') {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() && IsNumberChar(text[end])) ++end;
        const std::optional<double> value = ParseRun(text.substr(i + 1, end - i - 1), decimalSeparator);
        i = end;
        // An unreadable value is dropped, but its key and run are still consumed. A later copy of
        // the same key overwrites an earlier one.
        if (!value) continue;
        switch (key) {
            case 'M': {
                const double n = std::trunc(*value);
                // The index is taken only when monitors are flagged and it is below the count.
                // With no monitors, the bound is -1 and nothing passes.
                if ((flags & kPlaceMonitor) && n <= static_cast<double>(monitorCount) - 1)
                    reading.Monitor = static_cast<size_t>(n);
                break;
            }
            case 'S': {
                const double n = std::trunc(*value);
                // Values 0 to 2 map onto WindowShowState. A larger number leaves the state as it
                // was.
                if (n <= 2) reading.State = static_cast<WindowShowState>(static_cast<int>(n));
                break;
            }
            case 'L': reading.Left = value; break;
            case 'T': reading.Top = value; break;
            case 'W': reading.Width = value; break;
            case 'H': reading.Height = value; break;
        }
    }
    return reading;
}

// trunc(span * fraction + 0.5) + origin, limited to the coordinate range.
std::optional<int> Place(int64_t span, double fraction, int origin) {
    // For example, an area 1000 wide (span 1001) and a window 400 wide leave 601. A saved 150/601
    // gives 601 * 0.24958... + 0.5 = 150.5, which truncates back to 150.
    const std::optional<int> offset = TruncToInt(static_cast<double>(span) * fraction + 0.5);
    if (!offset) return std::nullopt;
    const int64_t result = int64_t{*offset} + origin;
    if (result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(result);
}

int Limit(int size, int minimum, int maximum) {
    if (size < minimum) size = minimum;
    // A maximum of 0 means no upper limit.
    if (maximum != 0 && size > maximum) size = maximum;
    return size;
}

// Steps in order; false at the first value that does not fit, which ends the restore.
bool ApplySizes(PlacementWindow& window, const PlacementReading& reading, unsigned flags,
                int64_t areaWidth, int64_t areaHeight) {
    // Sizes are restored only for a normal window. The position is still applied, since this
    // returns true.
    if (reading.State != WindowShowState::Normal) return true;
    if (reading.Width && (flags & kPlaceWidth)) {
        const auto width = Place(areaWidth, *reading.Width, 0);
        if (!width) return false;
        window.Width = Limit(*width, window.MinWidth, window.MaxWidth);
    }
    if (reading.Height && (flags & kPlaceHeight)) {
        const auto height = Place(areaHeight, *reading.Height, 0);
        if (!height) return false;
        window.Height = Limit(*height, window.MinHeight, window.MaxHeight);
    }
    return true;
}

bool ApplyPosition(PlacementWindow& window, const PlacementReading& reading, unsigned flags,
                   const WorkArea& area, int64_t areaWidth, int64_t areaHeight, unsigned& applied) {
    if (reading.Left && (flags & kPlaceLeft)) {
        // window.Width here is the size just restored, matching the room SaveWindowPos divided by.
        const auto left = Place(areaWidth - window.Width, *reading.Left, area.left);
        if (!left) return false;
        window.Left = *left;
        applied |= kPlaceLeft;
    }
    if (reading.Top && (flags & kPlaceTop)) {
        const auto top = Place(areaHeight - window.Height, *reading.Top, area.top);
        if (!top) return false;
        window.Top = *top;
        applied |= kPlaceTop;
    }
    return true;
}

}  // namespace

std::string SaveWindowPos(const PlacementWindow& window, const std::vector<WorkArea>& monitors,
                          unsigned flags, char decimalSeparator) {
    std::string text;
    const WorkArea* area = nullptr;
    // A monitor index outside the list falls back to the first monitor without writing M, so a
    // restore reads monitor 0.
    if (window.Monitor >= 0 && static_cast<size_t>(window.Monitor) < monitors.size()) {
        area = &monitors[static_cast<size_t>(window.Monitor)];
        if (flags & kPlaceMonitor) {
            text += 'M';
            text += std::to_string(window.Monitor);
        }
    } else if (!monitors.empty()) {
        area = &monitors.front();
    }
    text += 'S';
    text += std::to_string(static_cast<int>(window.State));
    // With no monitors, only the state is written.
    if (area == nullptr) return text;

    // Save and restore both add 1 to the work area's width and height, so the fractions read back
    // onto the same pixels.
    const int64_t areaWidth = int64_t{area->width} + 1;
    const int64_t areaHeight = int64_t{area->height} + 1;
    struct Field {
        unsigned bit;
        char key;
        int64_t numerator;
        int64_t denominator;
    };
    const Field fields[] = {
        {kPlaceLeft, 'L', int64_t{window.Left} - area->left, areaWidth - window.Width},
        {kPlaceTop, 'T', int64_t{window.Top} - area->top, areaHeight - window.Height},
        {kPlaceWidth, 'W', window.Width, areaWidth},
        {kPlaceHeight, 'H', window.Height, areaHeight},
    };
    for (const Field& field : fields) {
        if (!(flags & field.bit)) continue;
        // A zero room, such as a window exactly as wide as the span, stops here. Every later field
        // is left out and keeps its current value on restore.
        if (field.denominator == 0) break;  // the rest of the text is left out
        text += field.key;
        text += FormatFraction(static_cast<double>(field.numerator) / static_cast<double>(field.denominator),
                               decimalSeparator);
    }
    return text;
}

unsigned RestoreWindowPos(PlacementWindow& window, std::string_view text, unsigned flags,
                          const std::vector<WorkArea>& monitors, char decimalSeparator) {
    const PlacementReading reading = ReadPlacement(text, flags, monitors.size(), decimalSeparator);
    unsigned applied = 0;
    if (!monitors.empty()) {
        // ReadPlacement only keeps an index below the monitor count, and the list is not empty
        // here, so this index is in range.
        const WorkArea& area = monitors[reading.Monitor];
        const int64_t areaWidth = int64_t{area.width} + 1;
        const int64_t areaHeight = int64_t{area.height} + 1;
        // The result reports only the left and top bits. When a size does not fit, it is 0 and the
        // window keeps its state.
        if (!ApplySizes(window, reading, flags, areaWidth, areaHeight)) return applied;
        if (!ApplyPosition(window, reading, flags, area, areaWidth, areaHeight, applied)) return applied;
    }
    // Reached with no monitors too, so the saved state is restored even when no size or position
    // can be.
    window.State = reading.State;
    return applied;
}

}  // namespace ketl
