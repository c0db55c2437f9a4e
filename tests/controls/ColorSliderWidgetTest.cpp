// The throttle stick on a real widget: its pixels, and its behaviour under
// real mouse, wheel, leave and focus events.
#include <gtest/gtest.h>

#include <QWidget>

#include "ControlHost.h"
#include "tests/support/CaseName.h"

using namespace tarvex;

namespace tarvex::controls::test {
namespace {

using Changes = std::vector<int>;

constexpr COLORREF kTrack = RGB(180, 180, 180);
constexpr COLORREF kKnob = RGB(80, 255, 80);
constexpr COLORREF kKnobDisabled = RGB(120, 120, 120);
constexpr COLORREF kLevel = RGB(210, 255, 210);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr QSize kSize{90, 270};
constexpr int kFontHeight = 15;
constexpr Rect kLabelBand{1, 1, 89, 31};

// ---- Painting: the 90 x 270 stick over the range 0..1000 ---------------------

struct StickPicture {
    const char* name;
    int value;
    bool enabled;
    Rect knob;
    COLORREF knobColour;
    const char* text;
    Rect level;       // empty: no level
    Rect greyTrack;   // what shows of the track between label band and knob; empty: none
    bool labelShows;  // false where the knob covers the label band
};

void PrintTo(const StickPicture& picture, std::ostream* out) {
    *out << picture.name;
}

class StickPixels : public ::testing::TestWithParam<StickPicture> {};

TEST_P(StickPixels, MatchTheLayoutOfThePaint) {
    const StickPicture& p = GetParam();
    RunInHost([&](ControlHost& host) {
        host.m_stick.SetMax(1000);
        host.m_stick.SetPos(p.value);
        host.m_stick.EnableWindow(p.enabled ? TRUE : FALSE);
        const QImage image = host.m_stick.RenderClient();
        ASSERT_EQ(image.size(), kSize);

        EXPECT_EQ(FirstPixelNot(image, Rect{0, 0, 90, 1}, kBlack), "") << "top row";
        EXPECT_EQ(FirstPixelNot(image, Rect{0, 0, 1, 270}, kBlack), "") << "left column";
        if (p.labelShows) {
            const QImage label =
                ReferenceText(kSize, kLabelBand, kTrack, kWhite, "Throttle Stick", kFontHeight);
            EXPECT_EQ(FirstDifference(image, label, kLabelBand), "") << "label";
            EXPECT_GT(CountNot(image, kLabelBand, kTrack), 40) << "label drawn";
        }
        const QImage knob = ReferenceText(kSize, p.knob, p.knobColour, kBlack, p.text, kFontHeight);
        EXPECT_EQ(FirstDifference(image, knob, p.knob), "") << "knob with " << p.text;
        EXPECT_GT(CountNot(image, p.knob, p.knobColour), 40) << "value drawn";
        if (p.level.bottom > p.level.top) {
            EXPECT_EQ(FirstPixelNot(image, p.level, kLevel), "") << "level";
        }
        if (p.greyTrack.bottom > p.greyTrack.top) {
            EXPECT_EQ(FirstPixelNot(image, p.greyTrack, kTrack), "") << "track";
        } else {
            EXPECT_EQ(CountNot(image, Rect{0, 0, 89, 269}, kTrack), 89 * 269) << "no track shows";
        }
    });
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Examples, StickPixels,
    ::testing::Values(
        //           name     value enabled knob           colour   text
        //           level             grey track between label band and knob, label shows
        StickPicture{"Half",      500, true, {1, 120, 89, 150}, kKnob, "Throttle:50%",
                     {1, 150, 89, 269}, {1, 31, 89, 120}, true},
        StickPicture{"Zero",        0, true, {1, 239, 89, 269}, kKnob, "Throttle:0%",
                     {},                {1, 31, 89, 239}, true},
        // At the top the knob lies on the label band and hides the label.
        StickPicture{"Top",      1000, true, {1, 1, 89, 31},    kKnob, "Throttle:100%",
                     {1, 31, 89, 269},  {},               false},
        // One row of the track shows above the knob.
        StickPicture{"AlmostTop", 999, true, {1, 2, 89, 32},    kKnob, "Throttle:99%",
                     {1, 32, 89, 269},  {1, 1, 89, 2},    false},
        StickPicture{"Disabled",  500, false, {1, 120, 89, 150}, kKnobDisabled, "Throttle:50%",
                     {1, 150, 89, 269}, {1, 31, 89, 120}, true}),
    CaseName());
// clang-format on

TEST(StickPaint, BeforeItsRangeIsSetTheTextShowsATenthOfTheValue) {
    RunInHost([](ControlHost& host) {
        host.m_stick.SetPos(100);  // of the initial 100: the top
        const QImage image = host.m_stick.RenderClient();
        const QImage knob = ReferenceText(kSize, kLabelBand, kKnob, kBlack, "Throttle:10%", 15);
        EXPECT_EQ(FirstDifference(image, knob, kLabelBand), "");
    });
}

TEST(StickPaint, AFontGivenToTheWindowChangesNothing) {
    RunInHost([](ControlHost& host) {
        host.m_stick.SetMax(1000);
        host.m_stick.SetPos(420);
        const QImage before = host.m_stick.RenderClient();
        CFont large;
        ASSERT_TRUE(large.CreatePointFont(240, "Arial"));
        host.m_stick.SetFont(&large);
        EXPECT_EQ(host.m_stick.RenderClient(), before);
    });
}

TEST(StickPaint, TheKnobFollowsALiveDragBeforeItIsCommitted) {
    RunInHost([](ControlHost& host) {
        host.m_stick.SetMax(1000);
        host.m_stick.SetPos(0);
        Press(host.m_stick, {45, 200});
        Move(host.m_stick, {45, 80});  // d = 120 * 1000 / 239 = 502
        const QImage image = host.m_stick.RenderClient();
        // b = 502 * 238 / 1000 = 119: the knob at (1, 120, 89, 150).
        const Rect knob{1, 120, 89, 150};
        const QImage expected = ReferenceText(kSize, knob, kKnob, kBlack, "Throttle:50%", 15);
        EXPECT_EQ(FirstDifference(image, expected, knob), "");
        Release(host.m_stick, {45, 80});
    });
}

// ---- Behaviour ------------------------------------------------------------

// The stick at 500 of 1000, 90 x 270 pixels: a drag spans 239 pixels.
void AtHalf(ControlHost& host) {
    host.m_stick.SetMax(1000);
    host.m_stick.SetPos(500);
}

TEST(StickDrag, ReportsEveryChangeAndRepeatsTheValueWhenReleased) {
    RunInHost([](ControlHost& host) {
        AtHalf(host);
        Press(host.m_stick, {45, 200});
        EXPECT_TRUE(host.m_stick.m_bDragging);
        Move(host.m_stick, {45, 176});
        EXPECT_EQ(host.stickChanges, Changes({600}));
        Move(host.m_stick, {30, 176});  // same delta: nothing to report
        Move(host.m_stick, {45, 199});
        EXPECT_EQ(host.stickChanges, Changes({600, 504}));
        EXPECT_EQ(host.m_stick.m_nPos, 500) << "not committed during the drag";
        Release(host.m_stick, {45, 199});
        EXPECT_EQ(host.stickChanges, Changes({600, 504, 504}));
        EXPECT_EQ(host.m_stick.m_nPos, 504);
        EXPECT_EQ(host.m_stick.m_nDragDelta, 0);
        EXPECT_FALSE(host.m_stick.m_bDragging);

        // Each report is EN_CHANGE with the stick's id and window.
        EXPECT_EQ(host.CommandsFrom(kStickId, EN_CHANGE), 3);
        for (const RecordedCommand& c : host.commands) {
            if (c.code == EN_CHANGE) {
                EXPECT_EQ(c.id, static_cast<UINT>(kStickId));
                EXPECT_EQ(c.lParam, reinterpret_cast<LPARAM>(host.m_stick.GetSafeHwnd()));
            }
        }
    });
}

TEST(StickDrag, StopsAtTheTopAndLeavesItOnlyAfterComingBack) {
    RunInHost([](ControlHost& host) {
        AtHalf(host);
        Press(host.m_stick, {45, 200});
        Move(host.m_stick, {45, 0});
        Move(host.m_stick, {45, -300});
        Move(host.m_stick, {45, 40});
        Move(host.m_stick, {45, 80});  // still beyond where the top was reached
        EXPECT_EQ(host.stickChanges, Changes({1000}));
        Move(host.m_stick, {45, 81});
        EXPECT_EQ(host.stickChanges, Changes({1000, 997}));
        Release(host.m_stick, {45, 81});
        EXPECT_EQ(host.m_stick.m_nPos, 997);
    });
}

TEST(StickDrag, APressAndReleaseWithoutChangeReportsNothing) {
    RunInHost([](ControlHost& host) {
        AtHalf(host);
        Press(host.m_stick, {45, 200});
        Release(host.m_stick, {45, 200});
        Press(host.m_stick, {45, 120});
        Move(host.m_stick, {60, 120});  // d = 0
        Release(host.m_stick, {60, 120});
        EXPECT_EQ(host.CommandsFrom(kStickId, EN_CHANGE), 0);
        EXPECT_FALSE(host.m_stick.m_bDragging);
        EXPECT_EQ(host.m_stick.m_nPos, 500);
    });
}

TEST(StickDrag, FocusGoingElsewhereCommitsLikeARelease) {
    RunInHost([](ControlHost& host) {
        AtHalf(host);
        Press(host.m_stick, {45, 200});
        EXPECT_TRUE(host.m_stick.GetWidget()->hasFocus()) << "a press takes the focus";
        Move(host.m_stick, {45, 176});
        host.GetDlgItem(kEditId)->SetFocus();
        EXPECT_EQ(host.stickChanges, Changes({600, 600}));
        EXPECT_EQ(host.m_stick.m_nPos, 600);
        EXPECT_FALSE(host.m_stick.m_bDragging);
        Release(host.m_stick, {45, 176});
        EXPECT_EQ(host.stickChanges, Changes({600, 600}));
    });
}

TEST(StickDrag, TheCursorLeavingCommitsLikeARelease) {
    RunInHost([](ControlHost& host) {
        AtHalf(host);
        Press(host.m_stick, {45, 200});
        Move(host.m_stick, {45, 224});  // d = -100
        Leave(host.m_stick);
        EXPECT_EQ(host.stickChanges, Changes({400, 400}));
        EXPECT_EQ(host.m_stick.m_nPos, 400);
        EXPECT_FALSE(host.m_stick.m_bDragging);
        Release(host.m_stick, {45, 224});
        EXPECT_EQ(host.stickChanges, Changes({400, 400}));
    });
}

TEST(StickWheel, StepsByTenWhateverTheDelta) {
    RunInHost([](ControlHost& host) {
        AtHalf(host);
        Wheel(host.m_stick, 120);
        Wheel(host.m_stick, 1);
        Wheel(host.m_stick, -1);
        Wheel(host.m_stick, -480);
        EXPECT_EQ(host.stickChanges, Changes({510, 520, 510, 500}));
        EXPECT_EQ(host.m_stick.m_nPos, 500);
    });
}

TEST(StickWheel, StopsAtTheEndsWithoutReporting) {
    RunInHost([](ControlHost& host) {
        AtHalf(host);
        host.m_stick.SetPos(995);
        Wheel(host.m_stick, 120);
        Wheel(host.m_stick, 120);
        host.m_stick.SetPos(0);
        Wheel(host.m_stick, -120);
        EXPECT_EQ(host.stickChanges, Changes({1000}));
        EXPECT_EQ(host.m_stick.m_nPos, 0);
    });
}

TEST(StickWheel, ChangesNothingDuringADrag) {
    RunInHost([](ControlHost& host) {
        AtHalf(host);
        Press(host.m_stick, {45, 200});
        Wheel(host.m_stick, 120);
        EXPECT_EQ(host.m_stick.m_nPos, 500);
        EXPECT_TRUE(host.stickChanges.empty());
        Release(host.m_stick, {45, 200});
    });
}

// A disabled window takes no input: neither a drag nor the wheel turned over
// it moves the value. The stick's own wheel handling does not look at the
// enabled state, so a wheel message sent to it directly still moves it.
TEST(StickDisabled, TakesNoDragAndNoWheelButAWheelMessageSentToItStillMoves) {
    RunInHost([](ControlHost& host) {
        AtHalf(host);
        host.m_stick.EnableWindow(FALSE);
        Press(host.m_stick, {45, 200});
        Move(host.m_stick, {45, 100});
        Release(host.m_stick, {45, 100});
        EXPECT_FALSE(host.m_stick.m_bDragging);
        Wheel(host.m_stick, 120);
        Wheel(host.m_stick, -120);
        EXPECT_EQ(host.m_stick.m_nPos, 500);
        EXPECT_TRUE(host.stickChanges.empty());
        host.m_stick.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
        EXPECT_EQ(host.stickChanges, Changes({510}));
    });
}

TEST(StickOwner, SetMaxAndSetPosReportNothing) {
    RunInHost([](ControlHost& host) {
        AtHalf(host);
        host.m_stick.SetPos(700);
        host.m_stick.SetMax(300);
        EXPECT_EQ(host.m_stick.m_nPos, 300);
        host.m_stick.SetPos(-20);
        EXPECT_EQ(host.m_stick.m_nPos, 0);
        host.m_stick.SetMax(0);
        EXPECT_EQ(host.m_stick.m_nMax, 300) << "no range below 1";
        EXPECT_EQ(host.CommandsFrom(kStickId, EN_CHANGE), 0);
    });
}

}  // namespace
}  // namespace tarvex::controls::test
