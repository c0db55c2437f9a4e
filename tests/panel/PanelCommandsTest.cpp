// The operator's commands on the real panel: the mode tiles, "Enable Ctrl",
// the throttle stick, the six actions, the settings' arrows and the update
// rate. Each only sets a command field of the link record.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>
#include <vector>

#include "panel/PanelLogic.h"
#include "protocol/WireCodes.h"
#include "tests/support/FrameHelpers.h"
#include "tests/support/PanelHarness.h"

using namespace tarvex;

namespace tarvex::panel_test {
using namespace tarvex::test;
namespace {

constexpr COLORREF kSelected = 0x64FF64;
constexpr COLORREF kIdle = 0xB4B4B4;

struct TileFillsSeen {
    COLORREF stop;
    COLORREF ready;
    COLORREF start;
    friend bool operator==(const TileFillsSeen&, const TileFillsSeen&) = default;
};

TileFillsSeen Fills(const CTarvexDlg& panel) {
    return {panel.m_btnStop.m_crFill, panel.m_btnReady.m_crFill, panel.m_btnStart.m_crFill};
}

// The colour a tile shows inside its outline, away from the caption.
QRgb PaintedFill(const CWnd& tile) {
    return tile.RenderClient().pixel(5, 5) & 0xFFFFFF;
}

QRgb Rgb(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFF;
}

// ---- Locked ----------------------------------------------------------------------

TEST(PanelLocked, TilesAndStickTakeNoClicksBeforeEnableCtrl) {
    RunPanel([](CTarvexDlg& panel) {
        for (CWnd* tile :
             {static_cast<CWnd*>(&panel.m_btnStop), static_cast<CWnd*>(&panel.m_btnReady),
              static_cast<CWnd*>(&panel.m_btnStart)}) {
            ClickAt(*tile, Centre(*tile));
        }
        CWnd& stick = panel.m_throttleStick;
        CRect area;
        stick.GetClientRect(&area);
        Press(stick, {area.Width() / 2, area.Height() - 5});
        Move(stick, {area.Width() / 2, area.Height() / 3});
        Release(stick, {area.Width() / 2, area.Height() / 3});
        QTest::qWait(20);
        EXPECT_EQ(Commands(panel.m_link), (CommandFields{0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(panel.m_throttleStick.m_nPos, 0);
        EXPECT_EQ(Fills(panel), (TileFillsSeen{kIdle, kIdle, kIdle}));
    });
}

// The frames the next tick would send.
std::vector<std::uint8_t> NextFrames(EcuLink& link) {
    const std::uint8_t* start = nullptr;
    const std::uint16_t count = link.BuildCommandFrames(&start);
    return {start, start + count};
}

// The wheel turned over the locked stick moves nothing: the mode frames
// before "Enable Ctrl" and the Stop it asks for carry throttle 0.
TEST(PanelLocked, TheWheelOverTheLockedStickChangesNothing) {
    RunPanel([](CTarvexDlg& panel) {
        for (int notch = 0; notch < 3; ++notch) {
            Wheel(panel.m_throttleStick, 120);
        }
        QTest::qWait(20);
        EXPECT_EQ(panel.m_throttleStick.m_nPos, 0);
        EXPECT_EQ(Commands(panel.m_link), (CommandFields{0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(NextFrames(panel.m_link), (std::vector<std::uint8_t>{0xFF, 0x10, 0x00, 0xEC}));
        ClickAt(panel.m_btnEnableCtrl, Centre(panel.m_btnEnableCtrl));
        EXPECT_EQ(NextFrames(panel.m_link), (std::vector<std::uint8_t>{0xFF, 0x14, 0x00, 0xD7}));
        // Unlocked, the same wheel moves the stick.
        Wheel(panel.m_throttleStick, 120);
        EXPECT_EQ(panel.m_link.throttleCmd, 10);
    });
}

// ---- Enable Ctrl and the tiles ------------------------------------------------------

TEST(PanelEnableCtrl, ChoosesStopUnlocksTilesAndStickAndHidesItself) {
    RunPanel([](CTarvexDlg& panel) {
        ClickAt(panel.m_btnEnableCtrl, Centre(panel.m_btnEnableCtrl));
        EXPECT_EQ(panel.m_link.modeCmd, 1);
        EXPECT_EQ(Fills(panel), (TileFillsSeen{kSelected, kIdle, kIdle}));
        EXPECT_TRUE(panel.m_btnStop.IsWindowEnabled());
        EXPECT_TRUE(panel.m_btnReady.IsWindowEnabled());
        EXPECT_TRUE(panel.m_btnStart.IsWindowEnabled());
        EXPECT_TRUE(panel.m_throttleStick.IsWindowEnabled());
        EXPECT_FALSE(panel.m_btnEnableCtrl.IsWindowVisible());
        EXPECT_FALSE(panel.m_btnEnableCtrl.GetWidget()->isVisible());
        EXPECT_EQ(PaintedFill(panel.m_btnStop), Rgb(kSelected));
        EXPECT_EQ(PaintedFill(panel.m_btnReady), Rgb(kIdle));
    });
}

TEST(PanelTiles, AClickChoosesTheModeAndColoursExactlyItsTile) {
    struct Case {
        const char* tile;
        CColorButton CTarvexDlg::*member;
        std::uint8_t modeCmd;
        TileFillsSeen fills;
    };
    const Case cases[] = {
        {"Start", &CTarvexDlg::m_btnStart, 3, {kIdle, kIdle, kSelected}},
        {"Ready", &CTarvexDlg::m_btnReady, 2, {kIdle, kSelected, kIdle}},
        {"Stop", &CTarvexDlg::m_btnStop, 1, {kSelected, kIdle, kIdle}},
        {"Start again", &CTarvexDlg::m_btnStart, 3, {kIdle, kIdle, kSelected}},
        {"Start a second time", &CTarvexDlg::m_btnStart, 3, {kIdle, kIdle, kSelected}},
    };
    RunPanel([&](CTarvexDlg& panel) {
        SendCommand(panel, IDC_ENABLE_CTRL, BN_CLICKED);
        for (const Case& c : cases) {
            CColorButton& tile = panel.*c.member;
            ClickAt(tile, Centre(tile));
            EXPECT_EQ(panel.m_link.modeCmd, c.modeCmd) << c.tile;
            EXPECT_EQ(Fills(panel), c.fills) << c.tile;
            EXPECT_EQ(PaintedFill(panel.m_btnStop), Rgb(c.fills.stop)) << c.tile;
            EXPECT_EQ(PaintedFill(panel.m_btnReady), Rgb(c.fills.ready)) << c.tile;
            EXPECT_EQ(PaintedFill(panel.m_btnStart), Rgb(c.fills.start)) << c.tile;
        }
        EXPECT_EQ(panel.m_btnStart.m_strCaption.str(), "Start");
        EXPECT_EQ(panel.m_btnStop.m_strCaption.str(), "Stop");
    });
}

// The keyboard Stop: F2 from whichever control has the focus chooses Stop
// while control is enabled, and nothing before "Enable Ctrl"; other function
// keys choose nothing.
TEST(PanelKeyboardStop, F2ChoosesStopFromAnyFocusOnlyWhileControlIsEnabled) {
    RunPanel([](CTarvexDlg& panel) {
        const int focusIds[] = {IDC_PORT, IDC_ENGINE_STATUS, IDC_UPDATE_RATE, IDC_RPM};
        QWidget* ports = panel.m_cbPort.GetWidget();
        ports->setFocus();
        QTest::keyClick(ports, Qt::Key_F2);
        EXPECT_EQ(panel.m_link.modeCmd, 0) << "F2 before Enable Ctrl chose a mode";

        SendCommand(panel, IDC_ENABLE_CTRL, BN_CLICKED);
        for (const int id : focusIds) {
            ClickAt(panel.m_btnStart, Centre(panel.m_btnStart));
            ASSERT_EQ(panel.m_link.modeCmd, 3);
            QWidget* focus = panel.GetDlgItem(id)->GetWidget();
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_F3);
            EXPECT_EQ(panel.m_link.modeCmd, 3) << "F3 changed the mode, focus on " << id;
            QTest::keyClick(focus, Qt::Key_F2);
            EXPECT_EQ(panel.m_link.modeCmd, 1) << "F2 did not choose Stop, focus on " << id;
            EXPECT_EQ(Fills(panel), (TileFillsSeen{kSelected, kIdle, kIdle})) << id;
        }
        QTest::keyClick(panel.m_cbPort.GetWidget(), Qt::Key_F2);
        EXPECT_EQ(panel.m_link.modeCmd, 1) << "F2 on Stop chooses Stop again, nothing else";
    });
}

// ---- Throttle ----------------------------------------------------------------------

TEST(PanelThrottle, TheWheelStepsTheCommandByTen) {
    RunPanel([](CTarvexDlg& panel) {
        SendCommand(panel, IDC_ENABLE_CTRL, BN_CLICKED);
        panel.m_throttleStick.SetPos(500);
        Wheel(panel.m_throttleStick, 120);
        EXPECT_EQ(panel.m_link.throttleCmd, 510);
        Wheel(panel.m_throttleStick, -120);
        Wheel(panel.m_throttleStick, -120);
        EXPECT_EQ(panel.m_link.throttleCmd, 490);
    });
}

TEST(PanelThrottle, ADragFollowsTheStickAllTheWayAndEndsAtTheTop) {
    RunPanel([](CTarvexDlg& panel) {
        SendCommand(panel, IDC_ENABLE_CTRL, BN_CLICKED);
        CColorSlider& stick = panel.m_throttleStick;
        CRect area;
        stick.GetClientRect(&area);
        const int x = area.Width() / 2;
        Press(stick, {x, area.Height() - 2});
        std::vector<int> seen;
        for (int y = area.Height() - 20; y > -area.Height(); y -= area.Height() / 8) {
            Move(stick, {x, y});
            seen.push_back(panel.m_link.throttleCmd);
            EXPECT_EQ(panel.m_link.throttleCmd, stick.m_nPos + stick.m_nDragDelta) << "at y " << y;
        }
        ASSERT_GE(seen.size(), 3U);
        EXPECT_GT(seen.front(), 0);
        EXPECT_LT(seen.front(), 1000);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_EQ(seen.back(), 1000);
        Release(stick, {x, -area.Height()});
        EXPECT_EQ(stick.m_nPos, 1000);
        EXPECT_EQ(panel.m_link.throttleCmd, 1000);
    });
}

// ---- Actions --------------------------------------------------------------------------

TEST(PanelActions, EachButtonAsksForItsTestAndNothingElse) {
    struct Action {
        CButton CTarvexDlg::*button;
        const char* label;
        std::uint8_t testCmd;
    };
    const Action actions[] = {
        {&CTarvexDlg::m_btnExhaustAir, "ExhaustAir", 1},
        {&CTarvexDlg::m_btnTestGlowPlug, "TestGlowPlug", 2},
        {&CTarvexDlg::m_btnTestFuelValve, "TestFuelValve", 3},
        {&CTarvexDlg::m_btnTestIgniValve, "TestIgniValve", 4},
        {&CTarvexDlg::m_btnTestPump, "TestPump", 5},
        {&CTarvexDlg::m_btnTestStarter, "TestStarter", 6},
    };
    RunPanel([&](CTarvexDlg& panel) {
        // Disabled until a refresh reports a stopped engine: a record that
        // reads 0 (Stop) but holds no report of the state is not one.
        ClickAt(panel.m_btnTestPump, Centre(panel.m_btnTestPump));
        EXPECT_EQ(panel.m_link.testCmd, 0);
        panel.m_link.rpm = 1;
        PostRefresh(panel);
        ClickAt(panel.m_btnTestPump, Centre(panel.m_btnTestPump));
        EXPECT_EQ(panel.m_link.testCmd, 0) << "enabled before the state was reported";
        MarkReported(panel.m_link, {wire::kStatusFrame});
        panel.m_link.rpm = 2;
        PostRefresh(panel);
        for (const Action& a : actions) {
            CButton& button = panel.*a.button;
            CString caption;
            button.GetWindowText(caption);
            EXPECT_EQ(caption.str(), a.label);
            ClickAt(button, Centre(button));
            EXPECT_EQ(Commands(panel.m_link), (CommandFields{0, 0, a.testCmd, 0, 0, 0})) << a.label;
        }
    });
}

// ---- Settings --------------------------------------------------------------------------

enum class Setting { IgnPump, RpmAcc };

struct ArrowCase {
    Setting setting;
    int reported;
    int iDelta;
    int stored;  // kNothing: the command field is not touched
};
constexpr int kNothing = -1;
constexpr std::uint8_t kUntouched = 99;

TEST(PanelSettings, ArrowsStepFromTheReportedValueWithinTheBounds) {
    const ArrowCase cases[] = {
        {Setting::IgnPump, 300, -1, 151},      {Setting::IgnPump, 300, +1, 149},
        {Setting::IgnPump, 500, -1, kNothing}, {Setting::IgnPump, 500, +1, 249},
        {Setting::IgnPump, 10, +1, kNothing},  {Setting::IgnPump, 10, -1, 6},
        {Setting::IgnPump, 0, -1, 5},          {Setting::IgnPump, 0, +1, 5},
        {Setting::IgnPump, 510, -1, 250},      {Setting::IgnPump, 510, +1, 250},
        {Setting::IgnPump, 300, 5, kNothing},  {Setting::IgnPump, 300, -5, kNothing},
        {Setting::IgnPump, 300, 0, kNothing},  {Setting::RpmAcc, 40, -1, 41},
        {Setting::RpmAcc, 40, +1, 39},         {Setting::RpmAcc, 70, -1, kNothing},
        {Setting::RpmAcc, 70, +1, 69},         {Setting::RpmAcc, 10, +1, kNothing},
        {Setting::RpmAcc, 0, -1, 10},          {Setting::RpmAcc, 0, +1, 10},
        {Setting::RpmAcc, 40, 5, kNothing},    {Setting::RpmAcc, 40, -5, kNothing},
    };
    RunPanel([&](CTarvexDlg& panel) {
        // Before the controller has reported its settings, no arrow asks for
        // anything: a step from a value it never sent would be a guess.
        panel.m_link.ignPumpVoltage = 300;
        panel.m_link.rpmAcc = 40;
        panel.m_link.ignPumpCmd = kUntouched;
        panel.m_link.rpmAccCmd = kUntouched;
        EXPECT_EQ(SendDeltaPos(panel, IDC_IGN_PUMP_SPIN, -1), 0);
        EXPECT_EQ(SendDeltaPos(panel, IDC_RPM_ACC_SPIN, -1), 0);
        EXPECT_EQ(panel.m_link.ignPumpCmd, kUntouched);
        EXPECT_EQ(panel.m_link.rpmAccCmd, kUntouched);

        MarkReported(panel.m_link, {wire::kSettingsFrame});
        for (const ArrowCase& c : cases) {
            const bool ign = c.setting == Setting::IgnPump;
            panel.m_link.ignPumpVoltage = static_cast<std::uint16_t>(ign ? c.reported : 0);
            panel.m_link.rpmAcc = static_cast<std::uint8_t>(ign ? 0 : c.reported);
            panel.m_link.ignPumpCmd = kUntouched;
            panel.m_link.rpmAccCmd = kUntouched;
            const LRESULT result =
                SendDeltaPos(panel, ign ? IDC_IGN_PUMP_SPIN : IDC_RPM_ACC_SPIN, c.iDelta);
            const int want = c.stored == kNothing ? kUntouched : c.stored;
            const std::uint8_t changed = ign ? panel.m_link.ignPumpCmd : panel.m_link.rpmAccCmd;
            const std::uint8_t other = ign ? panel.m_link.rpmAccCmd : panel.m_link.ignPumpCmd;
            const char* name = ign ? "ignPump" : "rpmAcc";
            EXPECT_EQ(changed, want) << name << " " << c.reported << " iDelta " << c.iDelta;
            EXPECT_EQ(other, kUntouched) << name << " " << c.reported << " iDelta " << c.iDelta;
            EXPECT_EQ(result, 0) << name << " " << c.reported << " iDelta " << c.iDelta;
        }
    });
}

TEST(PanelSettings, ClicksBetweenRefreshesAllAskForTheSameValue) {
    RunPanel([](CTarvexDlg& panel) {
        MarkReported(panel.m_link, {wire::kSettingsFrame});
        panel.m_link.ignPumpVoltage = 300;
        panel.m_link.rpmAcc = 40;
        for (int click = 0; click < 3; ++click) {
            SendDeltaPos(panel, IDC_IGN_PUMP_SPIN, -1);
            SendDeltaPos(panel, IDC_RPM_ACC_SPIN, -1);
        }
        EXPECT_EQ(panel.m_link.ignPumpCmd, 151);
        EXPECT_EQ(panel.m_link.rpmAccCmd, 41);
        // Once the controller reports the new value, the next click goes on.
        panel.m_link.ignPumpVoltage = 302;
        SendDeltaPos(panel, IDC_IGN_PUMP_SPIN, -1);
        EXPECT_EQ(panel.m_link.ignPumpCmd, 152);
    });
}

TEST(PanelSettings, RealClicksOnTheArrowsRaiseAndLower) {
    RunPanel([](CTarvexDlg& panel) {
        MarkReported(panel.m_link, {wire::kSettingsFrame});
        panel.m_link.ignPumpVoltage = 300;
        panel.m_link.rpmAcc = 40;
        CWnd* ignArrows = panel.GetDlgItem(IDC_IGN_PUMP_SPIN);
        CWnd* rpmArrows = panel.GetDlgItem(IDC_RPM_ACC_SPIN);
        QWidget* ign = ignArrows->GetWidget();
        QWidget* rpm = rpmArrows->GetWidget();
        const QPoint ignUpper(ign->width() / 2, 1);
        const QPoint ignLower(ign->width() / 2, ign->height() - 2);
        ClickAt(*ignArrows, ignUpper);
        EXPECT_EQ(panel.m_link.ignPumpCmd, 151);
        ClickAt(*ignArrows, ignLower);
        EXPECT_EQ(panel.m_link.ignPumpCmd, 149);
        ClickAt(*rpmArrows, {rpm->width() / 2, 1});
        EXPECT_EQ(panel.m_link.rpmAccCmd, 41);
        ClickAt(*rpmArrows, {rpm->width() / 2, rpm->height() - 2});
        EXPECT_EQ(panel.m_link.rpmAccCmd, 39);
    });
}

// ---- Update rate ----------------------------------------------------------------------

TEST(PanelUpdateRate, TheChosenEntryIsTheRateAndAResetShowsIt) {
    RunPanel([](CTarvexDlg& panel) {
        QWidget* list = panel.m_cbUpdateRate.GetWidget();
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);  // the operator picks "50Hz"
        EXPECT_EQ(panel.m_link.rateSelection, 1);
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(panel.m_link.rateSelection, 2);
        EXPECT_EQ(ControlText(panel, IDC_UPDATE_RATE), "100Hz");

        panel.ResetReadouts();
        EXPECT_EQ(ControlText(panel, IDC_UPDATE_RATE), "100Hz");
        EXPECT_EQ(panel.m_link.rateSelection, 2);

        panel.m_cbUpdateRate.SetCurSel(0);
        SendCommand(panel, IDC_UPDATE_RATE, CBN_SELCHANGE);
        EXPECT_EQ(panel.m_link.rateSelection, 0);
    });
}

}  // namespace
}  // namespace tarvex::panel_test
