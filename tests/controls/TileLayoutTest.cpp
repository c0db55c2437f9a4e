#include "controls/TileLayout.h"

#include <gtest/gtest.h>

using namespace tarvex;

namespace tarvex::controls {
namespace {

TEST(TileLayout, TileOf81By63FillsEverythingAndAsksForBoldItalicTimesOfHeight20) {
    const TilePaintPlan plan = PlanTilePaint(81, 63);
    EXPECT_EQ(plan.fill, (Rect{0, 0, 81, 63}));
    EXPECT_EQ(plan.outline,
              (Outline{Point{0, 0}, Point{81, 0}, Point{81, 63}, Point{0, 63}, Point{0, 0}}));
    EXPECT_EQ(plan.font, (FontSpec{20, 700, true, "Times New Roman"}));
    EXPECT_EQ(plan.captionBox, (Rect{0, 0, 81, 63}));
}

TEST(TileLayout, FontHeightIsAQuarterOfTheWidthTruncated) {
    struct Case {
        int width;
        int fontHeight;
    };
    // Below 4 pixels the height is 0, the platform's default height.
    for (const Case c : {Case{0, 0}, Case{3, 0}, Case{4, 1}, Case{7, 1}, Case{8, 2}, Case{81, 20},
                         Case{1000, 250}}) {
        EXPECT_EQ(PlanTilePaint(c.width, 40).font.height, c.fontHeight) << "width " << c.width;
    }
}

}  // namespace
}  // namespace tarvex::controls
