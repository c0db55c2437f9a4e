#include <gtest/gtest.h>

#include "platform/ui/DevicePixels.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/StyleImageBudget.h"
#include "platform/ui/UpDownSteps.h"

using namespace tarvex;

namespace tarvex::platform {
namespace {

struct MulDivCase {
    int a, b, c, expected;
};

TEST(MulDiv, RoundsHalfAwayFromZeroAndRefusesZeroDivisor) {
    const MulDivCase cases[] = {
        {10, 3, 4, 8},                     // 7.5 -> 8
        {-10, 3, 4, -8},                   // -7.5 -> -8
        {10, -3, 4, -8},                   //
        {10, 3, -4, -8},                   //
        {9, 3, 4, 7},                      // 6.75 -> 7
        {9, 1, 4, 2},                      // 2.25 -> 2
        {15, 96, 72, 20},                  // 15 points at 96 dpi
        {8, 96, 72, 11},                   // 10.67 -> 11
        {7, 0, 4, 0},                      //
        {1, 1, 0, -1},                     // no divisor
        {2147483647, 2, 1, -1},            // does not fit
        {100000, 100000, 100000, 100000},  // 64-bit product
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
    }
}

TEST(DialogUnits, BaseUnitsRoundTheAverageWidthAndConvertEachEdge) {
    // 52 letters 338 pixels wide: 6.5 rounds to 7; 337: 6.48 rounds to 6.
    EXPECT_EQ(BaseUnitsFromMetrics(338, 23).x, 7);
    EXPECT_EQ(BaseUnitsFromMetrics(337, 23).x, 6);
    EXPECT_EQ(BaseUnitsFromMetrics(337, 23).y, 23);

    const DialogBaseUnits units{7, 16};
    EXPECT_EQ(DialogXToPixels(4, units), 7);
    EXPECT_EQ(DialogXToPixels(7, units), 12);  // 12.25
    EXPECT_EQ(DialogYToPixels(9, units), 18);
    EXPECT_EQ(DialogYToPixels(3, units), 6);
    const RECT r = DialogRectToPixels(7, 9, 54, 38, units);
    // Both edges are converted, not the size: right = (7 + 54) units.
    EXPECT_EQ(r.left, 12);
    EXPECT_EQ(r.top, 18);
    EXPECT_EQ(r.right, MulDiv(61, 7, 4));
    EXPECT_EQ(r.bottom, MulDiv(47, 16, 8));
    EXPECT_EQ(PointsToLogFontHeight(15), -20);
    EXPECT_EQ(PointsToLogFontHeight(8), -11);
}

TEST(UpDownSteps, StepGrowsTheLongerAnArrowIsHeld) {
    EXPECT_EQ(UpDownStepForHeldTime(0), 1);
    EXPECT_EQ(UpDownStepForHeldTime(1999), 1);
    EXPECT_EQ(UpDownStepForHeldTime(2000), 5);
    EXPECT_EQ(UpDownStepForHeldTime(4999), 5);
    EXPECT_EQ(UpDownStepForHeldTime(5000), 20);
}

// The pointer's confinement goes to the X server in device pixels: with a
// device-pixel ratio of 2 a rectangle doubles about the window's origin,
// which itself may sit anywhere on the screen in both systems.
TEST(LogicalToDevice, ScalesAboutTheSharedOriginAndRoundsEachEdge) {
    struct Case {
        RECT logical;
        PixelMapping mapping;
        RECT device;
    };
    const Case cases[] = {
        {{10, 20, 110, 220}, {0, 0, 0, 0, 1.0}, {10, 20, 110, 220}},  // ratio 1: unchanged
        {{10, 20, 110, 220}, {0, 0, 0, 0, 2.0}, {20, 40, 220, 440}},  // doubled
        {{110, 70, 160, 90},
         {100, 50, 200, 100, 2.0},
         {220, 140, 320, 180}},                                   // window at (100, 50)
        {{0, 0, 3, 3}, {0, 0, 0, 0, 1.5}, {0, 0, 5, 5}},          // 4.5 rounds to 5
        {{1, 1, 2, 2}, {0, 0, 0, 0, 1.25}, {1, 1, 3, 3}},         // 1.25 -> 1, 2.5 -> 3
        {{-40, -10, 0, 0}, {0, 0, 8, 8, 2.0}, {-72, -12, 8, 8}},  // left of the origin
    };
    for (const Case& c : cases) {
        const RECT d = LogicalToDevice(c.logical, c.mapping);
        EXPECT_EQ(d.left, c.device.left) << "ratio " << c.mapping.ratio;
        EXPECT_EQ(d.top, c.device.top) << "ratio " << c.mapping.ratio;
        EXPECT_EQ(d.right, c.device.right) << "ratio " << c.mapping.ratio;
        EXPECT_EQ(d.bottom, c.device.bottom) << "ratio " << c.mapping.ratio;
    }
}

// The pointer kept in a rectangle goes back to the nearest pixel inside it:
// untouched inside, straight back across each crossed edge, and never onto
// the right or bottom edge, which belong to the neighbour.
TEST(NearestPixelInside, LeavesAPointInsideAloneAndBringsOneOutsideBackAcrossEachEdge) {
    const RECT stick{100, 50, 200, 350};
    struct Case {
        POINT point;
        POINT inside;
        const char* what;
    };
    const Case cases[] = {
        {{150, 200}, {150, 200}, "inside"},
        {{100, 50}, {100, 50}, "top-left pixel"},
        {{199, 349}, {199, 349}, "bottom-right pixel"},
        {{150, 0}, {150, 50}, "above"},
        {{150, -300}, {150, 50}, "far above"},
        {{200, 200}, {199, 200}, "on the right edge"},
        {{150, 350}, {150, 349}, "on the bottom edge"},
        {{5, 200}, {100, 200}, "left"},
        {{1900, -20}, {199, 50}, "above and to the right"},
        {{0, 1000}, {100, 349}, "below and to the left"},
    };
    for (const Case& c : cases) {
        const POINT p = NearestPixelInside(stick, c.point);
        EXPECT_EQ(p.x, c.inside.x) << c.what;
        EXPECT_EQ(p.y, c.inside.y) << c.what;
    }
    const POINT single = NearestPixelInside(RECT{7, 9, 8, 10}, POINT{-3, 40});
    EXPECT_EQ(single.x, 7) << "a rectangle of one pixel";
    EXPECT_EQ(single.y, 9) << "a rectangle of one pixel";
}

TEST(StyleImageBudget, AQuarterOfTheScreensPixelsBetweenOneAndSixtyFourMiB) {
    struct Case {
        int width, height, kib;
        const char* what;
    };
    const Case cases[] = {
        {1920, 1080, 2025, "full HD: 8,100 KiB of pixels"},
        {3840, 2160, 8100, "four times the pixels, four times the budget"},
        {1024, 768, 1024, "a small screen: the floor"},
        {800, 600, 1024, "below the floor"},
        {0, 0, 1024, "no size"},
        {-1920, 1080, 1024, "a nonsense size"},
        {46341, 46341, 64 * 1024, "beyond 32 bits of pixels: the ceiling"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StyleImageBudgetKiB(c.width, c.height), c.kib) << c.what;
    }
}

}  // namespace
}  // namespace tarvex::platform
