// The panel's dispatch table through the real window, the reset of the
// readouts and the refresh from the link record.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "protocol/WireCodes.h"
#include "tests/support/FrameHelpers.h"
#include "tests/support/PanelHarness.h"

using namespace tarvex;

namespace tarvex::panel_test {
using namespace tarvex::test;
namespace {

// ---- WM_COMMAND entries -------------------------------------------------------

struct CommandEntry {
    const char* handler;
    int id;
    WORD code;
    // Prepares what the handler reads, if anything.
    std::function<void(CTarvexDlg&)> prepare;
    // The command fields the handler leaves, from all zero.
    CommandFields expected;
};

TEST(PanelDispatch, EachCommandEntryReachesItsHandler) {
    const CommandEntry entries[] = {
        {"OnModeStop", IDC_MODE_STOP, STN_CLICKED, {}, {1, 0, 0, 0, 0, 0}},
        {"OnModeReady", IDC_MODE_READY, STN_CLICKED, {}, {2, 0, 0, 0, 0, 0}},
        {"OnModeStart", IDC_MODE_START, STN_CLICKED, {}, {3, 0, 0, 0, 0, 0}},
        {"OnThrottleChange",
         IDC_THROTTLE,
         EN_CHANGE,
         [](CTarvexDlg& p) {
             p.m_throttleStick.m_nPos = 420;
             p.m_throttleStick.m_nDragDelta = 37;
         },
         {0, 457, 0, 0, 0, 0}},
        {"OnExhaustAir", IDC_EXHAUST_AIR, BN_CLICKED, {}, {0, 0, 1, 0, 0, 0}},
        {"OnTestGlowPlug", IDC_TEST_GLOW_PLUG, BN_CLICKED, {}, {0, 0, 2, 0, 0, 0}},
        {"OnTestFuelValve", IDC_TEST_FUEL_VALVE, BN_CLICKED, {}, {0, 0, 3, 0, 0, 0}},
        {"OnTestIgniValve", IDC_TEST_IGNI_VALVE, BN_CLICKED, {}, {0, 0, 4, 0, 0, 0}},
        {"OnTestPump", IDC_TEST_PUMP, BN_CLICKED, {}, {0, 0, 5, 0, 0, 0}},
        {"OnTestStarter", IDC_TEST_STARTER, BN_CLICKED, {}, {0, 0, 6, 0, 0, 0}},
        {"OnEnableCtrl", IDC_ENABLE_CTRL, BN_CLICKED, {}, {1, 0, 0, 0, 0, 0}},
        {"OnUpdateRateChange",
         IDC_UPDATE_RATE,
         CBN_SELCHANGE,
         [](CTarvexDlg& p) { p.m_cbUpdateRate.SetCurSel(2); },
         {0, 0, 0, 0, 0, 2}},
    };
    for (const CommandEntry& entry : entries) {
        RunPanel([&](CTarvexDlg& panel) {
            if (entry.prepare) {
                entry.prepare(panel);
            }
            SendCommand(panel, entry.id, entry.code);
            EXPECT_EQ(Commands(panel.m_link), entry.expected) << entry.handler;
        });
    }
}

TEST(PanelDispatch, EnableCtrlEntryUnlocksTheTilesAndHidesItself) {
    RunPanel([](CTarvexDlg& panel) {
        SendCommand(panel, IDC_ENABLE_CTRL, BN_CLICKED);
        EXPECT_TRUE(panel.m_btnStop.IsWindowEnabled());
        EXPECT_FALSE(panel.m_btnEnableCtrl.IsWindowVisible());
    });
}

TEST(PanelDispatch, PortListEntryTakesTheChoiceAndMovesTheFocus) {
    RunPanel([](CTarvexDlg& panel) {
        panel.m_cbPort.AddString("PX");
        panel.m_cbPort.SetCurSel(panel.m_cbPort.GetCount() - 1);
        panel.m_cbPort.SetFocus();
        SendCommand(panel, IDC_PORT, CBN_SELCHANGE);
        EXPECT_EQ(panel.m_strPortName.str(), "PX");
        EXPECT_EQ(CWnd::GetFocus(), panel.GetDlgItem(IDC_ENGINE_STATUS));
    });
}

// Codes the table does not list for a control reach no handler of the panel:
// no command field, no port choice and no control changes.
TEST(PanelDispatch, UnlistedNotificationCodesReachNoHandler) {
    struct Unlisted {
        int id;
        WORD code;
    };
    const Unlisted unlisted[] = {
        {IDC_MODE_STOP, 1},       {IDC_MODE_READY, 1},       {IDC_MODE_START, 1},
        {IDC_THROTTLE, 0},        {IDC_THROTTLE, 1},         {IDC_EXHAUST_AIR, 1},
        {IDC_TEST_GLOW_PLUG, 5},  {IDC_TEST_FUEL_VALVE, 1},  {IDC_TEST_IGNI_VALVE, 1},
        {IDC_TEST_PUMP, 1},       {IDC_TEST_STARTER, 1},     {IDC_ENABLE_CTRL, 1},
        {IDC_UPDATE_RATE, 0},     {IDC_UPDATE_RATE, 3},      {IDC_PORT, 0},
        {IDC_ENGINE_STATUS, 0},   {IDC_IGN_PUMP_SPIN, 0},    {IDC_MODE_STOP, 0x300},
        {IDC_EXHAUST_AIR, 0x300}, {IDC_PROTOCOL_VERSION, 1},
    };
    RunPanel([&](CTarvexDlg& panel) {
        panel.m_throttleStick.m_nPos = 300;
        panel.m_cbUpdateRate.SetCurSel(1);
        panel.m_cbPort.AddString("PX");
        panel.m_cbPort.SetCurSel(panel.m_cbPort.GetCount() - 1);
        const CommandFields before = Commands(panel.m_link);
        const std::string portBefore = panel.m_strPortName.str();
        for (const Unlisted& u : unlisted) {
            SendCommand(panel, u.id, u.code);
            EXPECT_EQ(Commands(panel.m_link), before) << u.id << " code " << u.code;
            EXPECT_EQ(panel.m_strPortName.str(), portBefore) << u.id << " code " << u.code;
            EXPECT_TRUE(panel.m_btnEnableCtrl.IsWindowVisible()) << u.id << " code " << u.code;
            EXPECT_FALSE(panel.m_btnStop.IsWindowEnabled()) << u.id << " code " << u.code;
        }
        // An up-down notification from another control, or another
        // notification from the up-downs, is not a setting step either.
        panel.m_link.ignPumpVoltage = 300;
        panel.m_link.rpmAcc = 40;
        NMUPDOWN notice{};
        notice.hdr.hwndFrom = panel.GetDlgItem(IDC_IGN_PUMP_SPIN)->m_hWnd;
        notice.hdr.idFrom = IDC_IGN_PUMP_SPIN;
        notice.hdr.code = static_cast<UINT>(-721);
        notice.iDelta = -1;
        panel.SendMessage(WM_NOTIFY, IDC_IGN_PUMP_SPIN, reinterpret_cast<LPARAM>(&notice));
        notice.hdr.idFrom = IDC_IGN_PUMP_VOL;
        notice.hdr.code = UDN_DELTAPOS;
        panel.SendMessage(WM_NOTIFY, IDC_IGN_PUMP_VOL, reinterpret_cast<LPARAM>(&notice));
        EXPECT_EQ(Commands(panel.m_link), before);
    });
}

// The window messages of the table, each observed by its handler's effect.
TEST(PanelDispatch, WindowMessageEntriesReachTheirHandlers) {
    RunPanel([](CTarvexDlg& panel) {
        // WM_ECU_UPDATE: the refresh.
        panel.m_link.rpm = 4321;
        panel.m_link.MarkReported(2);
        EXPECT_EQ(panel.SendMessage(WM_ECU_UPDATE, 0, 0), 0);
        EXPECT_EQ(panel.m_strRpm.str(), "4321");

        // WM_TIMER: the transmit tick builds the frames, which takes the
        // pending action even when no port is open to carry it.
        panel.m_link.testCmd = 4;
        panel.SendMessage(WM_TIMER, kTransmitTimerId, 0);
        EXPECT_EQ(panel.m_link.testCmd, 0);

        // WM_NOTIFY from the two up-downs: the two settings.
        MarkReported(panel.m_link, {wire::kStatusFrame, wire::kSettingsFrame});
        panel.m_link.ignPumpVoltage = 300;
        panel.m_link.rpmAcc = 40;
        SendDeltaPos(panel, IDC_IGN_PUMP_SPIN, -1);
        SendDeltaPos(panel, IDC_RPM_ACC_SPIN, -1);
        EXPECT_EQ(panel.m_link.ignPumpCmd, 151);
        EXPECT_EQ(panel.m_link.rpmAccCmd, 41);

        // WM_QUERYDRAGICON: the panel's icon.
        EXPECT_NE(panel.m_hIcon, nullptr);
        EXPECT_EQ(panel.SendMessage(WM_QUERYDRAGICON, 0, 0),
                  reinterpret_cast<LRESULT>(panel.m_hIcon));

        // WM_DEVICECHANGE: answered TRUE; type 7 rebuilds the port list.
        panel.m_cbPort.AddString("GONE");
        EXPECT_EQ(SendDeviceChange(panel, DBT_DEVNODES_CHANGED), TRUE);
        for (const std::string& entry : PortEntries(panel)) {
            EXPECT_NE(entry, "GONE");
        }

        // WM_SIZE: the layout, which records the size it scaled to.
        CRect client;
        panel.GetClientRect(&client);
        panel.m_layoutReference.Clear();  // a first layout, from half the size
        panel.m_rcClient = {0, 0, client.Width() / 2, client.Height() / 2};
        const CRect edit = ChildRect(panel, IDC_ENGINE_STATUS);
        SendSize(panel, SIZE_RESTORED, client.Width(), client.Height());
        EXPECT_EQ(panel.m_rcClient.right, client.Width());
        EXPECT_EQ(ChildRect(panel, IDC_ENGINE_STATUS).left, edit.left * 2);
    });
}

// ---- ResetReadouts ------------------------------------------------------------

// The update-rate list shows the rate the link goes on asking for.
TEST(PanelReadouts, ResetEmptiesFourteenKeepsTheVersionAndShowsTheChosenRate) {
    const char* const shown[] = {"20Hz", "50Hz", "100Hz"};
    for (const std::uint8_t rate : {0, 1, 2}) {
        RunPanel([&](CTarvexDlg& panel) {
            for (const Readout& r : Readouts()) {
                panel.*r.member = "was " + std::to_string(r.id);
            }
            panel.UpdateData(FALSE);
            panel.m_cbUpdateRate.SetCurSel(rate);
            SendCommand(panel, IDC_UPDATE_RATE, CBN_SELCHANGE);
            ASSERT_EQ(panel.m_link.rateSelection, rate);
            panel.m_link.modeCmd = 2;
            const CommandFields commands = Commands(panel.m_link);

            panel.ResetReadouts();

            for (const Readout& r : Readouts()) {
                const std::string want =
                    r.id == IDC_PROTOCOL_VERSION ? "was " + std::to_string(r.id) : "";
                EXPECT_EQ((panel.*r.member).str(), want) << r.id;
                EXPECT_EQ(ControlText(panel, r.id), want) << r.id;
            }
            EXPECT_EQ(panel.m_cbUpdateRate.GetCurSel(), rate);
            EXPECT_EQ(ControlText(panel, IDC_UPDATE_RATE), shown[rate]);
            EXPECT_EQ(Commands(panel.m_link), commands) << "the record keeps its values";
        });
    }
}

// A selection past the list's end asks the controller for the fastest rate,
// and the list says so.
TEST(PanelReadouts, ResetShowsTheFastestRateForASelectionPastTheList) {
    RunPanel([](CTarvexDlg& panel) {
        for (const std::uint8_t rate : {3, 200, 255}) {
            panel.m_link.rateSelection = rate;
            panel.ResetReadouts();
            EXPECT_EQ(ControlText(panel, 1035), "100Hz") << int{rate};
            EXPECT_EQ(panel.m_link.rateSelection, rate);
        }
    });
}

// ---- The refresh ----------------------------------------------------------------

void FillDistinctRecord(EcuLink& link) {
    link.engineState = 11;
    link.errorCode = 8;
    link.switchState = 2;
    link.rpm = 123450;
    link.temperature = -12;
    link.rcVoltage = 51;
    link.powerVoltage = 74;
    link.pumpVoltage = 23;
    link.current = 156;
    link.throttlePercent = 42;
    link.maxPumpVoltage = 98;
    link.ignPumpVoltage = 306;
    link.maxRpm = 160000;
    link.rpmAcc = 35;
    link.protocolVersion = 3;
    MarkReported(link, {1, 2, 3, 4, 5, 6});
}

struct ReadoutText {
    int id;
    const char* text;
};

void ExpectReadouts(const CTarvexDlg& panel, const std::vector<ReadoutText>& expected) {
    for (const ReadoutText& e : expected) {
        EXPECT_EQ(ControlText(panel, e.id), e.text) << "control " << e.id;
    }
    for (const Readout& r : Readouts()) {
        EXPECT_EQ((panel.*r.member).str(), ControlText(panel, r.id)) << "member of " << r.id;
    }
}

// A value no controller sent is never shown: with only the settings frame
// reported, the rest of a filled link record (the zeros or old values left
// behind) stays empty, also in a refresh queued before it was forgotten.
TEST(PanelRefresh, AReadoutStaysEmptyUntilAFrameThatCarriesItCame) {
    RunPanel([](CTarvexDlg& panel) {
        FillDistinctRecord(panel.m_link);
        panel.m_link.ForgetReports();
        panel.m_link.MarkReported(wire::kSettingsFrame);
        PostRefresh(panel);
        ExpectReadouts(panel, {{IDC_ENGINE_STATUS, ""},
                               {IDC_ERROR_CODE, ""},
                               {IDC_RPM, "123450"},
                               {IDC_TEMP, ""},
                               {IDC_PUMP_VOL, ""},
                               {IDC_THROTTLE_PERCENT, ""},
                               {IDC_SWITCH, ""},
                               {IDC_MAX_PUMP_VOL, ""},
                               {IDC_IGN_PUMP_VOL, "3.06"},
                               {IDC_RPM_ACC, "35"},
                               {IDC_CURRENT, ""},
                               {IDC_PROTOCOL_VERSION, ""}});
    });
}

TEST(PanelRefresh, EveryReadoutShowsItsOwnField) {
    RunPanel([](CTarvexDlg& panel) {
        FillDistinctRecord(panel.m_link);
        PostRefresh(panel);
        ExpectReadouts(panel, {{IDC_ENGINE_STATUS, "Running"},
                               {IDC_ERROR_CODE, "HighTemp"},
                               {IDC_RPM, "123450"},
                               {IDC_TEMP, "-12"},
                               {IDC_PUMP_VOL, "2.3"},
                               {IDC_PWR_VOL, "7.4"},
                               {IDC_RC_VOL, "5.1"},
                               {IDC_THROTTLE_PERCENT, "42%"},
                               {IDC_SWITCH, "Start"},
                               {IDC_MAX_PUMP_VOL, "9.8"},
                               {IDC_MAX_RPM, "160000"},
                               {IDC_IGN_PUMP_VOL, "3.06"},
                               {IDC_RPM_ACC, "35"},
                               {IDC_CURRENT, "15.6"},
                               {IDC_PROTOCOL_VERSION, "3"}});
    });
}

TEST(PanelRefresh, AnAllZeroRecordShowsZeroTextsAndEnablesTheActionsOnceTheStateIsReported) {
    RunPanel([](CTarvexDlg& panel) {
        panel.m_strRpm = "before";
        PostRefresh(panel);
        EXPECT_FALSE(panel.m_btnExhaustAir.IsWindowEnabled()) << "no state reported yet";
        MarkReported(panel.m_link, {1, 2, 3, 4, 5, 6});
        panel.m_strRpm = "before";
        PostRefresh(panel);
        ExpectReadouts(panel, {{IDC_ENGINE_STATUS, "Stop"},
                               {IDC_ERROR_CODE, "No Error"},
                               {IDC_RPM, "0"},
                               {IDC_TEMP, "0"},
                               {IDC_PUMP_VOL, "0.0"},
                               {IDC_PWR_VOL, "0.0"},
                               {IDC_RC_VOL, "0.0"},
                               {IDC_THROTTLE_PERCENT, "0%"},
                               {IDC_SWITCH, "Stop"},
                               {IDC_MAX_PUMP_VOL, "0.0"},
                               {IDC_MAX_RPM, "0"},
                               {IDC_IGN_PUMP_VOL, "0.00"},
                               {IDC_RPM_ACC, "0"},
                               {IDC_CURRENT, "0.0"},
                               {IDC_PROTOCOL_VERSION, "0"}});
        EXPECT_TRUE(panel.m_btnExhaustAir.IsWindowEnabled());
    });
}

std::vector<bool> ActionButtonsEnabled(const CTarvexDlg& panel) {
    return {panel.m_btnExhaustAir.IsWindowEnabled() != FALSE,
            panel.m_btnTestGlowPlug.IsWindowEnabled() != FALSE,
            panel.m_btnTestFuelValve.IsWindowEnabled() != FALSE,
            panel.m_btnTestIgniValve.IsWindowEnabled() != FALSE,
            panel.m_btnTestPump.IsWindowEnabled() != FALSE,
            panel.m_btnTestStarter.IsWindowEnabled() != FALSE};
}

const std::vector<bool> kAllEnabled(6, true);
const std::vector<bool> kAllDisabled(6, false);

TEST(PanelRefresh, ActionButtonsFollowStateZeroAndAreLeftAloneWhenUnchanged) {
    RunPanel([](CTarvexDlg& panel) {
        std::uint32_t rpm = 1;
        const auto refreshWith = [&](std::uint32_t state) {
            panel.m_link.engineState = state;
            panel.m_link.rpm = rpm++;
            PostRefresh(panel);
        };
        ASSERT_EQ(ActionButtonsEnabled(panel), kAllDisabled);
        MarkReported(panel.m_link, {wire::kStatusFrame});
        refreshWith(0);
        EXPECT_EQ(ActionButtonsEnabled(panel), kAllEnabled);
        refreshWith(11);
        EXPECT_EQ(ActionButtonsEnabled(panel), kAllDisabled);
        refreshWith(0);
        EXPECT_EQ(ActionButtonsEnabled(panel), kAllEnabled);

        // Unchanged state: only the first button is looked at, so a button
        // changed by hand stays as it is.
        panel.m_btnTestPump.EnableWindow(FALSE);
        refreshWith(0);
        EXPECT_EQ(ActionButtonsEnabled(panel),
                  (std::vector<bool>{true, true, true, true, false, true}));

        refreshWith(25);
        EXPECT_EQ(ActionButtonsEnabled(panel), kAllDisabled);
        panel.m_btnTestStarter.EnableWindow(TRUE);
        refreshWith(25);
        EXPECT_EQ(ActionButtonsEnabled(panel),
                  (std::vector<bool>{false, false, false, false, false, true}));
    });
}

}  // namespace
}  // namespace tarvex::panel_test
