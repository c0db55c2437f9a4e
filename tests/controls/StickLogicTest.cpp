#include "controls/StickLogic.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "tests/support/CaseName.h"

using namespace tarvex;

namespace tarvex::controls {
namespace {

// ---- Painting -------------------------------------------------------------

// A stick of 90 x 270 pixels, enabled, unless a row says otherwise. A row
// whose level is {} expects no level band.
struct PaintCase {
    const char* name;
    int width = 90;
    int height = 270;
    int max = 1000;
    int live = 0;
    bool enabled = true;
    int fontHeight = 15;
    int a = 30;
    int b = 0;
    Rect track, knob, level;
    Colour knobColour = 0x50FF50;
    const char* text = "";
};

void PrintTo(const PaintCase& paintCase, std::ostream* out) {
    *out << paintCase.name;
}

class StickPaintLayout : public ::testing::TestWithParam<PaintCase> {};

TEST_P(StickPaintLayout, ProducesEveryRectangleColourAndText) {
    const PaintCase& c = GetParam();
    const StickPaintPlan plan = PlanStickPaint(c.width, c.height, c.max, c.live, c.enabled);
    EXPECT_EQ(plan.font, (FontSpec{c.fontHeight, 700, true, "Times New Roman"}));
    EXPECT_EQ(plan.knobHeight, c.a);
    EXPECT_EQ(plan.levelHeight, c.b);
    EXPECT_EQ(plan.track, c.track);
    EXPECT_EQ(plan.outline, (Outline{Point{0, 0}, Point{c.width, 0}, Point{c.width, c.height},
                                     Point{0, c.height}, Point{0, 0}}));
    EXPECT_EQ(plan.labelBox, (Rect{1, 1, c.width - 1, c.a + 1}));
    EXPECT_EQ(plan.knob, c.knob);
    EXPECT_EQ(plan.knobColour, c.knobColour);
    const bool hasLevel = c.level != Rect{};
    EXPECT_EQ(plan.hasLevel, hasLevel);
    if (hasLevel) {
        EXPECT_EQ(plan.level, c.level);
    }
    EXPECT_EQ(plan.valueText, c.text);
}

// clang-format off
const PaintCase kPaintCases[] = {
    {.name = "HalfOf1000",   .live = 500,               .b = 119, .track = {0, 0, 89, 121}, .knob = {1, 120, 89, 150}, .level = {1, 150, 89, 269}, .text = "Throttle:50%"},
    // At 0 the knob is the bottom band and there is no level.
    {.name = "Zero",         .live = 0,                 .b = 0,   .track = {0, 0, 89, 240}, .knob = {1, 239, 89, 269}, .level = {},                .text = "Throttle:0%"},
    // At the top the knob lies exactly on the label band.
    {.name = "Top",          .live = 1000,              .b = 238, .track = {0, 0, 89, 2},   .knob = {1, 1, 89, 31},    .level = {1, 31, 89, 269},  .text = "Throttle:100%"},
    {.name = "JustBelowTop", .live = 999,               .b = 237, .track = {0, 0, 89, 3},   .knob = {1, 2, 89, 32},    .level = {1, 32, 89, 269},  .text = "Throttle:99%"},
    {.name = "Disabled",     .live = 500, .enabled = false, .b = 119, .track = {0, 0, 89, 121}, .knob = {1, 120, 89, 150}, .level = {1, 150, 89, 269}, .knobColour = 0x787878, .text = "Throttle:50%"},
    // Before the owner sets its range the text shows a tenth of the value.
    {.name = "InitialRange", .max = 100, .live = 100,   .b = 238, .track = {0, 0, 89, 2},   .knob = {1, 1, 89, 31},    .level = {1, 31, 89, 269},  .text = "Throttle:10%"},
    // No range to scale by: the knob stays at the bottom.
    {.name = "ZeroMax",      .max = 0, .live = 0,       .b = 0,   .track = {0, 0, 89, 240}, .knob = {1, 239, 89, 269}, .level = {},                .text = "Throttle:0%"},
    {.name = "NegativeMax",  .max = -5, .live = 3,      .b = 0,   .track = {0, 0, 89, 240}, .knob = {1, 239, 89, 269}, .level = {},                .text = "Throttle:0%"},
    // A range as large as the type allows does not overflow the product.
    {.name = "LargestRange", .max = INT_MAX, .live = INT_MAX, .b = 238, .track = {0, 0, 89, 2}, .knob = {1, 1, 89, 31}, .level = {1, 31, 89, 269}, .text = "Throttle:214748364%"},
    {.name = "Wide", .width = 256, .height = 800, .live = 250, .fontHeight = 42, .a = 85, .b = 178, .track = {0, 0, 255, 537}, .knob = {1, 536, 255, 621}, .level = {1, 621, 255, 799}, .text = "Throttle:25%"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Examples, StickPaintLayout, ::testing::ValuesIn(kPaintCases),
                         tarvex::test::CaseName());

// ---- Value arithmetic -------------------------------------------------------

TEST(StickDrag, SpanUsesTheDragKnobHeightOfWidthLessTwo) {
    struct Case {
        int width, height, span;
    };
    for (const Case c : {Case{90, 270, 239}, Case{91, 270, 239}, Case{92, 270, 238}, Case{2, 2, 0},
                         Case{90, 30, -1}, Case{0, 0, -2}}) {
        EXPECT_EQ(DragSpan(c.width, c.height), c.span) << c.width << " x " << c.height;
    }
}

TEST(StickDrag, DeltaIsMeasuredFromThePressPointAndCutAtTheLimits) {
    struct Case {
        int y, delta;
    };
    // The 90 x 270 stick at 500 of 1000, pressed at y = 200: span 239.
    for (const Case c :
         {Case{176, 100}, Case{199, 4}, Case{200, 0}, Case{201, -4}, Case{0, 500}, Case{-5000, 500},
          Case{80, 500}, Case{81, 497}, Case{269, -288}, Case{400, -500}, Case{5000, -500}}) {
        EXPECT_EQ(DragDelta(200, c.y, 500, 1000, 239, 0), c.delta) << "y " << c.y;
    }
}

TEST(StickDrag, WithoutAUsableSpanTheDeltaStaysAsItWas) {
    for (const int span : {0, -1, -100}) {
        EXPECT_EQ(DragDelta(200, 0, 500, 1000, span, 37), 37) << "span " << span;
    }
}

TEST(StickDrag, LargeRangesAndDistancesDoNotOverflow) {
    EXPECT_EQ(DragDelta(30000, -30000, 5, INT_MAX, 1, 0), INT_MAX - 5);
    EXPECT_EQ(DragDelta(-30000, 30000, 5, INT_MAX, 1, 0), -5);
    EXPECT_EQ(DragDelta(INT_MAX, INT_MIN, 0, INT_MAX, 1, 0), INT_MAX);
}

TEST(StickValue, CommitWheelAndOwnerValuesStayWithinTheRange) {
    struct Case {
        const char* what;
        int got, want;
    };
    const Case cases[] = {
        {"commit up", CommittedPos(500, 100, 1000), 600},
        {"commit down", CommittedPos(500, -100, 1000), 400},
        {"commit past top", CommittedPos(990, 100, 1000), 1000},
        {"commit past bottom", CommittedPos(5, -10, 1000), 0},
        {"commit large", CommittedPos(INT_MAX, INT_MAX, INT_MAX), INT_MAX},
        {"wheel notch up", WheelTarget(500, 1000, 120), 510},
        {"wheel fine up", WheelTarget(500, 1000, 1), 510},
        {"wheel double notch up", WheelTarget(500, 1000, 240), 510},
        {"wheel fine down", WheelTarget(500, 1000, -1), 490},
        {"wheel notch down", WheelTarget(500, 1000, -120), 490},
        {"wheel zero", WheelTarget(500, 1000, 0), 500},
        {"wheel up near top", WheelTarget(995, 1000, 120), 1000},
        {"wheel up at top", WheelTarget(1000, 1000, 120), 1000},
        {"wheel down at bottom", WheelTarget(0, 1000, -120), 0},
        {"wheel up at largest", WheelTarget(INT_MAX, INT_MAX, 120), INT_MAX},
        {"owner in range", LimitedPos(300, 1000), 300},
        {"owner above", LimitedPos(2000, 1000), 1000},
        {"owner negative", LimitedPos(-5, 1000), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.what;
    }
}

// ---- Events: the state table -------------------------------------------------

constexpr int kW = 90;
constexpr int kH = 270;

class StickEvents : public ::testing::Test {
  protected:
    StickState state{.max = 1000, .pos = 500};

    StickReaction Move(int y) { return MoveStick(state, true, kW, kH, y); }
    static StickReaction Nothing() { return {}; }
    static StickReaction Changed() { return StickReaction{.repaint = true, .notify = true}; }
};

TEST_F(StickEvents, EnabledPressStartsADragWithoutRepaintOrNotification) {
    EXPECT_EQ(PressStick(state, true, 200),
              (StickReaction{.confineCursor = true, .takeFocus = true}));
    EXPECT_EQ(state, (StickState{1000, 500, 0, 200, true}));
}

TEST_F(StickEvents, DisabledPressChangesNothingIdleOrDragging) {
    EXPECT_EQ(PressStick(state, false, 200), Nothing());
    EXPECT_EQ(state, (StickState{1000, 500, 0, 0, false}));

    (void)PressStick(state, true, 200);
    (void)Move(176);
    const StickState dragging = state;
    EXPECT_EQ(PressStick(state, false, 10), Nothing());
    EXPECT_EQ(state, dragging);
}

TEST_F(StickEvents, MovementOnlyActsDuringADragWithAParent) {
    EXPECT_EQ(Move(0), Nothing());
    (void)PressStick(state, true, 200);
    EXPECT_EQ(MoveStick(state, false, kW, kH, 0), Nothing());
    EXPECT_EQ(state.dragDelta, 0);
}

TEST_F(StickEvents, DragReportsEachChangeOnlyOnceAndStopsAtTheTop) {
    (void)PressStick(state, true, 200);
    EXPECT_EQ(Move(176), Changed());
    EXPECT_EQ(state.LiveValue(), 600);
    EXPECT_EQ(Move(176), Nothing());  // same delta: no repaint, no notification
    EXPECT_EQ(Move(0), Changed());
    EXPECT_EQ(state.LiveValue(), 1000);
    // Coming back down a little leaves the value at the top ...
    EXPECT_EQ(Move(40), Nothing());
    EXPECT_EQ(Move(80), Nothing());
    EXPECT_EQ(state.LiveValue(), 1000);
    // ... until the cursor passes the point where the top was reached.
    EXPECT_EQ(Move(81), Changed());
    EXPECT_EQ(state.LiveValue(), 997);
    EXPECT_EQ(state.pos, 500);  // nothing committed yet
}

TEST_F(StickEvents, EndingADragCommitsAndRepeatsTheLiveValue) {
    (void)PressStick(state, true, 200);
    (void)Move(176);
    EXPECT_EQ(EndStickDrag(state),
              (StickReaction{.repaint = true, .notify = true, .releaseCursor = true}));
    EXPECT_EQ(state, (StickState{1000, 600, 0, 200, false}));
}

TEST_F(StickEvents, EndingADragWithoutChangeOnlyReleasesTheCursor) {
    (void)PressStick(state, true, 200);
    (void)Move(200);  // back at the press point: d = 0
    EXPECT_EQ(EndStickDrag(state), (StickReaction{.releaseCursor = true}));
    EXPECT_EQ(state, (StickState{1000, 500, 0, 200, false}));
    // Idle: a release, leave or focus loss does nothing.
    EXPECT_EQ(EndStickDrag(state), Nothing());
}

TEST_F(StickEvents, ASecondPressKeepsTheDeltaUntilTheNextMovement) {
    (void)PressStick(state, true, 200);
    (void)Move(176);
    EXPECT_EQ(PressStick(state, true, 100),
              (StickReaction{.confineCursor = true, .takeFocus = true}));
    EXPECT_EQ(state.dragDelta, 100);
    EXPECT_EQ(state.dragStartY, 100);
    EXPECT_EQ(Move(100), Changed());  // measured from the new press point
    EXPECT_EQ(state.dragDelta, 0);
}

TEST_F(StickEvents, WheelStepsWhenIdleAndIsIgnoredDuringADrag) {
    EXPECT_EQ(WheelStick(state, 1), Changed());
    EXPECT_EQ(state.pos, 510);
    EXPECT_EQ(WheelStick(state, -120), Changed());
    EXPECT_EQ(state.pos, 500);
    EXPECT_EQ(WheelStick(state, 0), Nothing());

    (void)PressStick(state, true, 200);
    EXPECT_EQ(WheelStick(state, 120), Nothing());
    EXPECT_EQ(state.pos, 500);
}

TEST_F(StickEvents, WheelAtTheLimitsNotifiesNothing) {
    state.pos = 0;
    EXPECT_EQ(WheelStick(state, -120), Nothing());
    state.pos = 1000;
    EXPECT_EQ(WheelStick(state, 120), Nothing());
    state.pos = 995;
    EXPECT_EQ(WheelStick(state, 120), Changed());
    EXPECT_EQ(state.pos, 1000);
}

TEST_F(StickEvents, OwnerSettersRepaintOnlyOnChangeAndNeverNotify) {
    const StickReaction repaint{.repaint = true};
    EXPECT_EQ(SetStickMax(state, 1000), Nothing());
    EXPECT_EQ(SetStickMax(state, 300), repaint);
    EXPECT_EQ(state, (StickState{300, 300, 0, 0, false}));
    EXPECT_EQ(SetStickMax(state, 2000), repaint);
    EXPECT_EQ(state.pos, 300);
    // No range is left below 1: refused.
    EXPECT_EQ(SetStickMax(state, 0), Nothing());
    EXPECT_EQ(SetStickMax(state, -7), Nothing());
    EXPECT_EQ(state.max, 2000);

    EXPECT_EQ(SetStickPos(state, 300), Nothing());
    EXPECT_EQ(SetStickPos(state, 5000), repaint);
    EXPECT_EQ(state.pos, 2000);
    EXPECT_EQ(SetStickPos(state, -1), repaint);
    EXPECT_EQ(state.pos, 0);
}

TEST_F(StickEvents, OwnerSettersLeaveADragInProgressAlone) {
    (void)PressStick(state, true, 200);
    (void)Move(176);
    (void)SetStickPos(state, 100);
    (void)SetStickMax(state, 900);
    EXPECT_EQ(state.dragDelta, 100);
    EXPECT_TRUE(state.dragging);
}

// Any sequence of events on any client size keeps the value within its range
// and the delta at 0 outside a drag; none of them crashes.
TEST(StickInvariants, HoldOverRandomEventSequences) {
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> pick(0, 5);
    std::uniform_int_distribution<int> size(0, 400);
    std::uniform_int_distribution<int> coordinate(-600, 600);
    std::uniform_int_distribution<int> wheel(-240, 240);
    std::uniform_int_distribution<int> range(1, 5000);
    for (int run = 0; run < 200; ++run) {
        StickState s;
        (void)SetStickMax(s, range(random));
        for (int step = 0; step < 200; ++step) {
            const int w = size(random);
            const int h = size(random);
            switch (pick(random)) {
                case 0:
                    (void)PressStick(s, coordinate(random) > 0, coordinate(random));
                    break;
                case 1:
                    (void)MoveStick(s, true, w, h, coordinate(random));
                    break;
                case 2:
                    (void)EndStickDrag(s);
                    break;
                case 3:
                    (void)WheelStick(s, wheel(random));
                    break;
                case 4:
                    (void)SetStickPos(s, coordinate(random) * 10);
                    break;
                default:
                    (void)SetStickMax(s, range(random));
                    break;
            }
            ASSERT_GT(s.max, 0);
            ASSERT_GE(s.pos, 0);
            ASSERT_LE(s.pos, s.max);
            if (!s.dragging) {
                ASSERT_EQ(s.dragDelta, 0);
            }
            const StickPaintPlan plan = PlanStickPaint(w, h, s.max, s.LiveValue(), true);
            (void)plan;
        }
    }
}

}  // namespace
}  // namespace tarvex::controls
