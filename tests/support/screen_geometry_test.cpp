/*
 * Checks EnsureOnScreen, which shifts a form rectangle into one of the given work areas by the
 * shortest move and shrinks it to that area when it is too large. The tests pin down which area is
 * chosen when a form straddles two areas or lies outside all of them. For example,
 * {1800,100,300,200} on the 1920-wide main area ends at left 1920-300 = 1620.
 */
#include "support/screen_geometry.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace ketl {

// Lets gtest print a Rect in failure messages as {left, top, widthxheight}. It sits in Rect's
// namespace so argument-dependent lookup finds it.
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.width << "x" << r.height << "}";
}

namespace {

struct PlacementCase {
    const char* name;
    Rect form;
    Rect expected;
};

// Streams each case name so a failure tells which placement broke.
void ExpectPlacements(const std::vector<Rect>& areas, const std::vector<PlacementCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(EnsureOnScreen(c.form, areas), c.expected) << c.name;
    }
}

// A 1920x1080 screen with a 40-pixel task bar at the bottom.
const Rect kMain{0, 0, 1920, 1040};
// A second screen to the right, smaller and offset downwards.
const Rect kRight{1920, 100, 1280, 984};

TEST(EnsureOnScreenTest, OneWorkArea) {
    ExpectPlacements({kMain}, {
        {"visible stays", {100, 100, 300, 200}, {100, 100, 300, 200}},
        {"exactly the work area stays", kMain, kMain},
        {"partly off to the right", {1800, 100, 300, 200}, {1620, 100, 300, 200}},
        {"partly off to the left and top", {-50, -20, 300, 200}, {0, 0, 300, 200}},
        {"partly below the task bar", {100, 950, 300, 200}, {100, 840, 300, 200}},
        {"wholly off beyond the corner", {3000, 2000, 300, 200}, {1620, 840, 300, 200}},
        {"wholly off to the left", {-1000, 300, 300, 200}, {0, 300, 300, 200}},
        {"too wide", {100, 100, 2500, 200}, {0, 100, 1920, 200}},
        {"too wide and left of the area", {-300, 100, 2500, 200}, {0, 100, 1920, 200}},
        {"too tall", {100, 100, 300, 1200}, {100, 0, 300, 1040}},
    });
}

// kRight spans x 1920..3200 and y 100..1084. A straddling form goes to the area it overlaps most:
// at left 1800 it overlaps main by 120 and kRight by 280, so it moves to 1920. At 1700 the
// overlaps are 220 and 180, so it moves to 1920-400 = 1520.
TEST(EnsureOnScreenTest, TwoWorkAreas) {
    ExpectPlacements({kMain, kRight}, {
        {"wholly on the second screen stays", {2000, 200, 300, 200}, {2000, 200, 300, 200}},
        {"straddling, mostly on the second", {1800, 200, 400, 200}, {1920, 200, 400, 200}},
        {"straddling, mostly on the first", {1700, 200, 400, 200}, {1520, 200, 400, 200}},
        {"equal overlap goes to the first", {1820, 200, 200, 200}, {1720, 200, 200, 200}},
        {"above the offset second screen", {2500, 20, 300, 200}, {2500, 100, 300, 200}},
        {"wholly off to the right, nearest is the second", {3500, 300, 300, 200}, {2900, 300, 300, 200}},
        {"wholly off to the left, nearest is the first", {-1000, 300, 300, 200}, {0, 300, 300, 200}},
        {"wholly below the second", {2500, 1500, 300, 200}, {2500, 884, 300, 200}},
        {"too wide for the second", {2000, 200, 1500, 200}, {1920, 200, 1280, 200}},
    });
}

TEST(EnsureOnScreenTest, SecondScreenLeftOfTheFirst) {
    const Rect left{-1280, 0, 1280, 1024};
    ExpectPlacements({kMain, left}, {
        {"visible at negative coordinates", {-1000, 100, 300, 200}, {-1000, 100, 300, 200}},
        {"off the far left edge", {-1400, 100, 300, 200}, {-1280, 100, 300, 200}},
    });
}

// Equal overlap keeps the first area, but equal distance picks the later one. The form spans x
// 175..225, 75 pixels from each box, so with {a, b} it lands at left 300 and with {b, a} at 100-50
// = 50. Top becomes 100-50 = 50 either way.
TEST(EnsureOnScreenTest, EqualDistanceGoesToTheLaterArea) {
    const Rect a{0, 0, 100, 100};
    const Rect b{300, 0, 100, 100};
    // Centred between the two, far below both.
    EXPECT_EQ(EnsureOnScreen({175, 500, 50, 50}, {a, b}), (Rect{300, 50, 50, 50}));
    EXPECT_EQ(EnsureOnScreen({175, 500, 50, 50}, {b, a}), (Rect{50, 50, 50, 50}));
}

// With no areas there is nothing to fit into, so even a far-off form comes back unmoved.
TEST(EnsureOnScreenTest, NoWorkAreasLeavesTheForm) {
    EXPECT_EQ(EnsureOnScreen({-5000, 0, 10, 10}, {}), (Rect{-5000, 0, 10, 10}));
}

}  // namespace
}  // namespace ketl
