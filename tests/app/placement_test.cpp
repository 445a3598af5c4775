/*
 * Tests for the window placement text and for stacking controls from the bottom. SaveWindowPos
 * turns a window's frame, state and monitor into a text of letter-keyed fields (M, S, L, T, W, H),
 * using a flags mask and a decimal separator. RestoreWindowPos reads such a text back into a
 * PlacementWindow under its own mask and returns the edges it placed. Table tests fix exact texts
 * and results, and a round trip checks many positions on two monitors. StackBottomControls is
 * checked for the top values it gives from a bottom edge and a scroll offset.
 */
#include "app/window_placement.h"
#include "app/bottom_stack.h"

#include <gtest/gtest.h>

#include "tests/otp/clock_testing.h"

#include <ostream>
#include <string>
#include <vector>

namespace ketl {

// Google Test finds this PrintTo by argument lookup in ketl and uses it in PrintToString for the
// failure messages below; State is cast to int so it prints as a number.
void PrintTo(const PlacementWindow& w, std::ostream* os) {
    *os << "{L" << w.Left << " T" << w.Top << " " << w.Width << "x" << w.Height << " S"
        << static_cast<int>(w.State) << "}";
}

namespace {

// 1920x1080 with a 40-pixel task bar: the format counts it as 1921 x 1041.
const WorkArea kMain{0, 0, 1920, 1040};
// A second monitor to the right, offset downwards.
const WorkArea kRight{1920, 100, 1280, 984};
// A larger desktop the same window may come back to.
const WorkArea kLarge{0, 0, 2560, 1400};

// The main window's design frame and limits.
PlacementWindow Design(int left = 100, int top = 200, int monitor = 0) {
    // Width is limited to 225..350 and height to at least 225; no maximum height is set here,
    // which the "no maximum height" restore case relies on.
    PlacementWindow w;
    w.Left = left;
    w.Top = top;
    w.Width = 225;
    w.Height = 357;
    w.MinWidth = 225;
    w.MaxWidth = 350;
    w.MinHeight = 225;
    w.Monitor = monitor;
    return w;
}

// Takes the window by value and changes only size and state, so position, monitor and limits carry
// over from the window passed in.
PlacementWindow With(PlacementWindow w, int width, int height, WindowShowState state = WindowShowState::Normal) {
    w.Width = width;
    w.Height = height;
    w.State = state;
    return w;
}

// Only the frame and the state are compared; Monitor and the size limits are not, so a restored
// window can match even though its Monitor field differs from the expected one.
bool SameGeometry(const PlacementWindow& a, const PlacementWindow& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height &&
           a.State == b.State;
}

// flags choose which fields are written, separator is the decimal mark, and expected is the exact
// text.
struct SaveCase {
    const char* name;
    PlacementWindow window;
    std::vector<WorkArea> monitors;
    unsigned flags;
    char separator;
    const char* expected;
};

// Positions are divided by the area size plus one, less the window size. Design(1695, 0) on kMain
// gives L = 1695 / (1921 - 225) = 1695/1696 = 0.99941..., and H = 357 / 1041. The second monitor
// counts from its own corner: L = (2420 - 1920) / (1281 - 225) = 500/1056, T = (400 - 100) / (985
// - 341) = 300/644. A 1921-wide window makes the L divisor 0 and the text ends after S.
TEST(SaveWindowPosTest, Cases) {
    const SaveCase cases[] = {
        {"left and top edge write 0", Design(0, 0), {kMain}, kPlacementWriteFlags, '.',
         "M0S0L0T0H0.342939481268012"},
        {"right border writes just below 1 (width counts one more)", Design(1695, 0), {kMain},
         kPlacementWriteFlags, '.', "M0S0L0.999410377358491T0H0.342939481268012"},
        {"width only with its bit", Design(0, 0), {kMain}, kPlacementReadFlags, '.',
         "M0S0L0T0W0.117126496616346H0.342939481268012"},
        {"no monitor number without bit 16", Design(0, 0), {kMain}, kPlaceLeft | kPlaceTop, '.', "S0L0T0"},
        {"second monitor measured against its own work area", With(Design(2420, 400, 1), 225, 341),
         {kMain, kRight}, kPlacementWriteFlags, '.', "M1S0L0.473484848484849T0.46583850931677H0.346192893401015"},
        {"window on no monitor: no M, first work area", With(Design(200, 200, -1), 225, 341), {kMain, kRight},
         kPlacementWriteFlags, '.', "S0L0.117924528301887T0.285714285714286H0.327569644572526"},
        {"monitor index beyond the list counts as none", With(Design(200, 200, 5), 225, 341), {kMain},
         kPlacementWriteFlags, '.', "S0L0.117924528301887T0.285714285714286H0.327569644572526"},
        {"beyond the left edge writes a negative fraction", Design(-10, 0), {kMain}, kPlaceLeft, '.',
         "S0L-0.00589622641509434"},
        {"minimized", With(Design(0, 0), 225, 357, WindowShowState::Minimized), {kMain}, kPlaceMonitor, '.',
         "M0S1"},
        {"maximized", With(Design(0, 0), 225, 357, WindowShowState::Maximized), {kMain}, kPlaceMonitor, '.',
         "M0S2"},
        {"comma locale", With(Design(400, 100), 201, 401), {{0, 0, 1000, 800}}, kPlacementReadFlags, ',',
         "M0S0L0,5T0,25W0,200799200799201H0,500624219725343"},
        {"zero divisor in L leaves out the rest", With(Design(0, 0), 1921, 357), {kMain},
         kPlacementWriteFlags, '.', "M0S0"},
        {"zero divisor in T leaves out T and H", With(Design(848, 0), 225, 1041), {kMain},
         kPlacementWriteFlags, '.', "M0S0L0.5"},
        {"window wider than the area: -0 is written as 0", With(Design(0, 0), 2000, 357), {kMain},
         kPlaceLeft, '.', "S0L0"},
        {"no monitors at all: state only", Design(0, 0, -1), {}, kPlacementReadFlags, '.', "S0"},
    };
    // The case name goes into the failure message, so a mismatch says which row failed.
    for (const SaveCase& c : cases) {
        EXPECT_EQ(SaveWindowPos(c.window, c.monitors, c.flags, c.separator), c.expected) << c.name;
    }
}

// text is parsed with flags and separator against monitors, and the result is compared with
// expected through SameGeometry.
struct RestoreCase {
    const char* name;
    const char* text;
    unsigned flags;
    std::vector<WorkArea> monitors;
    char separator;
    PlacementWindow expected;  // starting from Design()
};

// Reading multiplies back. H0.5 gives 0.5 * 1041 = 520.5, which becomes 521. W0.15 gives 0.15 *
// 1921 = 288.15, which becomes 288. T0.25 with height 357 gives 0.25 * (1041 - 357) = 171. M1 with
// L0.5 gives 1920 + 0.5 * 1056 = 2448, and T0 gives that area's top, 100. The out-of-range cases
// expect Design() unchanged, with the state not applied either.
TEST(RestoreWindowPosTest, Cases) {
    using S = WindowShowState;
    const RestoreCase cases[] = {
        {"empty text: state normal, nothing else", "", kPlacementReadFlags, {kMain}, '.', Design()},
        {"S1 only: minimized", "S1", kPlacementReadFlags, {kMain}, '.',
         With(Design(), 225, 357, S::Minimized)},
        {"left/top edge and height", "M0S0L0T0H0.5", kPlacementReadFlags, {kMain}, '.',
         With(Design(0, 0), 225, 521)},
        {"right border comes back to the border", "M0S0L0.999410377358491", kPlacementReadFlags, {kMain}, '.',
         Design(1695, 200)},
        {"right border on a larger work area keeps the edge", "M0S0L0.999410377358491", kPlacementReadFlags,
         {kLarge}, '.', Design(2335, 200)},
        {"negative fraction is not read", "S0L-0.00589622641509434T0.5", kPlacementReadFlags, {kMain}, '.',
         Design(100, 342)},
        {"maximized keeps left and top but not the height", "M0S2L0.5T0.5H0.9", kPlacementReadFlags, {kMain}, '.',
         With(Design(848, 342), 225, 357, S::Maximized)},
        {"height below the minimum is raised", "H0.1T0", kPlacementReadFlags, {kMain}, '.',
         With(Design(100, 0), 225, 225)},
        {"no maximum height", "H2", kPlacementReadFlags, {kMain}, '.', With(Design(), 225, 2082)},
        {"width clamped to the maximum", "W0.5", kPlacementReadFlags, {kMain}, '.', With(Design(), 350, 357)},
        {"width raised to the minimum", "W0.01", kPlacementReadFlags, {kMain}, '.', With(Design(), 225, 357)},
        {"width within limits", "W0.15", kPlacementReadFlags, {kMain}, '.', With(Design(), 288, 357)},
        {"width is not read without its bit", "W0.15", kPlacementWriteFlags, {kMain}, '.', Design()},
        {"left is not read without its bit", "L0T0", kPlaceTop, {kMain}, '.', Design(100, 0)},
        {"second monitor", "M1S0L0.5T0", kPlacementReadFlags, {kMain, kRight}, '.', Design(2448, 100)},
        {"monitor number out of range is ignored", "M2S0L0.5T0", kPlacementReadFlags, {kMain, kRight}, '.',
         Design(848, 0)},
        {"monitor number needs bit 16", "M1S0L0.5T0", kPlaceLeft | kPlaceTop, {kMain, kRight}, '.',
         Design(848, 0)},
        {"fractional monitor number is truncated", "M1.9L0", kPlacementReadFlags, {kMain, kRight}, '.',
         Design(1920, 200)},
        {"fields in any order, M last", "L0.5T0M1", kPlacementReadFlags, {kMain, kRight}, '.', Design(2448, 100)},
        {"comma locale reads commas", "S0L0,5T0,25", kPlacementReadFlags, {kMain}, ',', Design(848, 171)},
        {"comma locale does not read points", "S0L0.5T0,25", kPlacementReadFlags, {kMain}, ',',
         Design(100, 171)},
        {"point locale does not read commas", "S0L0,5T0.25", kPlacementReadFlags, {kMain}, '.', Design(100, 171)},
        {"unreadable runs are skipped", "L.T,S1.2.3W", kPlacementReadFlags, {kMain}, '.', Design()},
        {"other characters are passed over, lower case is no key", "x s2 S1 l0 ?T0", kPlacementReadFlags,
         {kMain}, '.', With(Design(100, 0), 225, 357, S::Minimized)},
        {"a later field replaces an earlier one", "L0L1", kPlacementReadFlags, {kMain}, '.', Design(1696, 200)},
        {"unknown state is ignored", "S1S7", kPlacementReadFlags, {kMain}, '.',
         With(Design(), 225, 357, S::Minimized)},
        {"a value beyond the coordinate range stops the rest", "S1T0.5L99999999999", kPlacementReadFlags,
         {kMain}, '.', Design()},
        {"a huge height stops before left, top and state", "S0H99999999999L0T0", kPlacementReadFlags, {kMain},
         '.', Design()},
        {"no monitors: state only", "S2L0.5T0.5", kPlacementReadFlags, {}, '.',
         With(Design(), 225, 357, S::Maximized)},
    };
    for (const RestoreCase& c : cases) {
        // Each case starts from a fresh Design() at 100,200, so any edge the text does not set
        // stays at 100 or 200.
        PlacementWindow window = Design();
        RestoreWindowPos(window, c.text, c.flags, c.monitors, c.separator);
        EXPECT_TRUE(SameGeometry(window, c.expected))
            << c.name << "\n  got      " << testing::PrintToString(window) << "\n  expected "
            << testing::PrintToString(c.expected);
    }
}

// The window moves itself only to edges the text placed; the others are the desktop's choice.
TEST(RestoreWindowPosTest, ReportsWhichEdgesItPlaced) {
    // placed is the exact mask of kPlaceLeft and kPlaceTop the call must return. A height-only
    // text, a negative left, a left without its flag, an out-of-range value and an empty monitor
    // list each leave their edge out.
    const struct {
        const char* text;
        unsigned flags;
        std::vector<WorkArea> monitors;
        unsigned placed;
    } cases[] = {
        {"", kPlacementReadFlags, {kMain}, 0},
        {"S1", kPlacementReadFlags, {kMain}, 0},
        {"M0S0H0.5", kPlacementReadFlags, {kMain}, 0},
        {"M0S0L0T0", kPlacementReadFlags, {kMain}, kPlaceLeft | kPlaceTop},
        {"T0.5", kPlacementReadFlags, {kMain}, kPlaceTop},
        {"L0T0", kPlaceTop, {kMain}, kPlaceTop},
        {"L-0.5T0", kPlacementReadFlags, {kMain}, kPlaceTop},
        {"S0H99999999999L0T0", kPlacementReadFlags, {kMain}, 0},
        {"S2L0.5T0.5", kPlacementReadFlags, {}, 0},
    };
    for (const auto& c : cases) {
        PlacementWindow window = Design();
        EXPECT_EQ(RestoreWindowPos(window, c.text, c.flags, c.monitors, '.'), c.placed) << '"' << c.text << '"';
    }
}

// The window program runs in the user's locale (the toolkit sets it from the environment), so
// the C library's own number formatting uses the user's separator; the text must not change.
TEST(SaveWindowPosTest, ProcessLocaleDoesNotChangeTheText) {
    const ::ketl::test::ScopedCommaLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma is installed";
    // The expected texts equal the comma-locale table row and its point twin, so the process's own
    // separator must not leak into either output.
    const PlacementWindow window = With(Design(400, 100), 201, 401);
    const std::vector<WorkArea> area{{0, 0, 1000, 800}};
    EXPECT_EQ(SaveWindowPos(window, area, kPlacementReadFlags, ','),
              "M0S0L0,5T0,25W0,200799200799201H0,500624219725343");
    EXPECT_EQ(SaveWindowPos(window, area, kPlacementReadFlags, '.'),
              "M0S0L0.5T0.25W0.200799200799201H0.500624219725343");
}

// Whatever the writer stores, the reader puts back in the same place on the same desktop.
TEST(WindowPlacementTest, RoundTripOnTheSameWorkArea) {
    // For each separator and both monitors, every left offset from 0 to width - 225 is saved and
    // restored. dy = dx mod (height - 357 + 1) sweeps the top offset over 0..683 on kMain at the
    // same time, which covers both axes without a full grid.
    const std::vector<WorkArea> monitors{kMain, kRight};
    for (const char separator : {'.', ','}) {
        for (int monitor = 0; monitor < 2; ++monitor) {
            const WorkArea& area = monitors[monitor];
            for (int dx = 0; dx <= area.width - 225; ++dx) {
                const int dy = dx % (area.height - 357 + 1);
                const PlacementWindow saved = Design(area.left + dx, area.top + dy, monitor);
                const std::string text = SaveWindowPos(saved, monitors, kPlacementWriteFlags, separator);
                // Restoring into Design(0, 0) rather than the saved window means any field that
                // fails to come back shows up as a mismatch.
                PlacementWindow restored = Design(0, 0);
                RestoreWindowPos(restored, text, kPlacementReadFlags, monitors, separator);
                ASSERT_TRUE(SameGeometry(restored, saved))
                    << text << " separator " << separator << "\n  got " << testing::PrintToString(restored)
                    << "\n  saved " << testing::PrintToString(saved);
            }
        }
    }
}

// Fields are Visible, Height, Top, listed bottom first. Each visible control sits directly above
// the previous one: 341 - 3 = 338, then 338 - 11 = 327. With scroll 20 the bottom edge is 321, so
// the tops are 318, 307 and then 291 for the newly shown 16-high control.
TEST(StackBottomControlsTest, StacksVisibleControlsFromTheBottom) {
    // update panel (hidden), clock line, countdown bar, listed bottom first
    std::vector<StackedControl> controls{{true, 3, -1}, {true, 11, -1}, {false, 16, -1}};
    StackBottomControls(341, 0, controls);
    EXPECT_EQ(controls[0].Top, 338);
    EXPECT_EQ(controls[1].Top, 327);
    EXPECT_EQ(controls[2].Top, -1) << "hidden control keeps its place";

    controls[2].Visible = true;
    StackBottomControls(341, 20, controls);
    EXPECT_EQ(controls[0].Top, 318) << "scroll position moves the bottom edge up";
    EXPECT_EQ(controls[1].Top, 307);
    EXPECT_EQ(controls[2].Top, 291);
}

}  // namespace
}  // namespace ketl
