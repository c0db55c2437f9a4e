// The panel's dispatch table through the real window, the reset of the
// readouts and the refresh from the link record.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "PanelHarness.h"

namespace panel_test {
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
        {"OnModeStop", 1005, STN_CLICKED, {}, {1, 0, 0, 0, 0, 0}},
        {"OnModeReady", 1006, STN_CLICKED, {}, {2, 0, 0, 0, 0, 0}},
        {"OnModeStart", 1007, STN_CLICKED, {}, {3, 0, 0, 0, 0, 0}},
        {"OnThrottleChange",
         1008,
         EN_CHANGE,
         [](CTarvexDlg& p) {
             p.m_throttleStick.m_nPos = 420;
             p.m_throttleStick.m_nDragDelta = 37;
         },
         {0, 457, 0, 0, 0, 0}},
        {"OnExhaustAir", 1025, BN_CLICKED, {}, {0, 0, 1, 0, 0, 0}},
        {"OnTestGlowPlug", 1024, BN_CLICKED, {}, {0, 0, 2, 0, 0, 0}},
        {"OnTestFuelValve", 1026, BN_CLICKED, {}, {0, 0, 3, 0, 0, 0}},
        {"OnTestIgniValve", 1027, BN_CLICKED, {}, {0, 0, 4, 0, 0, 0}},
        {"OnTestPump", 1028, BN_CLICKED, {}, {0, 0, 5, 0, 0, 0}},
        {"OnTestStarter", 1029, BN_CLICKED, {}, {0, 0, 6, 0, 0, 0}},
        {"OnEnableCtrl", 1034, BN_CLICKED, {}, {1, 0, 0, 0, 0, 0}},
        {"OnUpdateRateChange",
         1035,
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
        SendCommand(panel, 1034, BN_CLICKED);
        EXPECT_TRUE(panel.m_btnStop.IsWindowEnabled());
        EXPECT_FALSE(panel.m_btnEnableCtrl.IsWindowVisible());
    });
}

TEST(PanelDispatch, PortListEntryTakesTheChoiceAndMovesTheFocus) {
    RunPanel([](CTarvexDlg& panel) {
        panel.m_cbPort.AddString("PX");
        panel.m_cbPort.SetCurSel(panel.m_cbPort.GetCount() - 1);
        panel.m_cbPort.SetFocus();
        SendCommand(panel, 1000, CBN_SELCHANGE);
        EXPECT_EQ(panel.m_strPortName.str(), "PX");
        EXPECT_EQ(CWnd::GetFocus(), panel.GetDlgItem(1011));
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
        {1005, 1}, {1006, 1}, {1007, 1}, {1008, 0},     {1008, 1},     {1025, 1}, {1024, 5},
        {1026, 1}, {1027, 1}, {1028, 1}, {1029, 1},     {1034, 1},     {1035, 0}, {1035, 3},
        {1000, 0}, {1011, 0}, {1030, 0}, {1005, 0x300}, {1025, 0x300}, {1033, 1},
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
        notice.hdr.hwndFrom = panel.GetDlgItem(1030)->m_hWnd;
        notice.hdr.idFrom = 1030;
        notice.hdr.code = static_cast<UINT>(-721);
        notice.iDelta = -1;
        panel.SendMessage(WM_NOTIFY, 1030, reinterpret_cast<LPARAM>(&notice));
        notice.hdr.idFrom = 1022;
        notice.hdr.code = UDN_DELTAPOS;
        panel.SendMessage(WM_NOTIFY, 1022, reinterpret_cast<LPARAM>(&notice));
        EXPECT_EQ(Commands(panel.m_link), before);
    });
}

// The window messages of the table, each observed by its handler's effect.
TEST(PanelDispatch, WindowMessageEntriesReachTheirHandlers) {
    RunPanel([](CTarvexDlg& panel) {
        // WM_ECU_UPDATE: the refresh.
        panel.m_link.rpm = 4321;
        EXPECT_EQ(panel.SendMessage(WM_ECU_UPDATE, 0, 0), 0);
        EXPECT_EQ(panel.m_strRpm.str(), "4321");

        // WM_TIMER: the transmit tick builds the frames, which takes the
        // pending action even when no port is open to carry it.
        panel.m_link.testCmd = 4;
        panel.SendMessage(WM_TIMER, kTransmitTimerId, 0);
        EXPECT_EQ(panel.m_link.testCmd, 0);

        // WM_NOTIFY from 1030 and 1031: the two settings.
        panel.m_link.ignPumpVoltage = 300;
        panel.m_link.rpmAcc = 40;
        SendDeltaPos(panel, 1030, -1);
        SendDeltaPos(panel, 1031, -1);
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
        const CRect edit = ChildRect(panel, 1011);
        SendSize(panel, SIZE_RESTORED, client.Width(), client.Height());
        EXPECT_EQ(panel.m_rcClient.right, client.Width());
        EXPECT_EQ(ChildRect(panel, 1011).left, edit.left * 2);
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
            SendCommand(panel, 1035, CBN_SELCHANGE);
            ASSERT_EQ(panel.m_link.rateSelection, rate);
            panel.m_link.modeCmd = 2;
            const CommandFields commands = Commands(panel.m_link);

            panel.ResetReadouts();

            for (const Readout& r : Readouts()) {
                const std::string want = r.id == 1033 ? "was 1033" : "";
                EXPECT_EQ((panel.*r.member).str(), want) << r.id;
                EXPECT_EQ(ControlText(panel, r.id), want) << r.id;
            }
            EXPECT_EQ(panel.m_cbUpdateRate.GetCurSel(), rate);
            EXPECT_EQ(ControlText(panel, 1035), shown[rate]);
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

TEST(PanelRefresh, EveryReadoutShowsItsOwnField) {
    RunPanel([](CTarvexDlg& panel) {
        FillDistinctRecord(panel.m_link);
        PostRefresh(panel);
        ExpectReadouts(panel, {{1011, "Running"},
                               {1012, "HighTemp"},
                               {1013, "123450"},
                               {1014, "-12"},
                               {1015, "2.3"},
                               {1016, "7.4"},
                               {1017, "5.1"},
                               {1018, "42%"},
                               {1019, "Start"},
                               {1020, "9.8"},
                               {1021, "160000"},
                               {1022, "3.06"},
                               {1023, "35"},
                               {1032, "15.6"},
                               {1033, "3"}});
    });
}

TEST(PanelRefresh, AnAllZeroRecordShowsZeroTextsAndEnablesTheActions) {
    RunPanel([](CTarvexDlg& panel) {
        panel.m_strRpm = "before";
        PostRefresh(panel);
        ExpectReadouts(panel, {{1011, "Stop"},
                               {1012, "No Error"},
                               {1013, "0"},
                               {1014, "0"},
                               {1015, "0.0"},
                               {1016, "0.0"},
                               {1017, "0.0"},
                               {1018, "0%"},
                               {1019, "Stop"},
                               {1020, "0.0"},
                               {1021, "0"},
                               {1022, "0.00"},
                               {1023, "0"},
                               {1032, "0.0"},
                               {1033, "0"}});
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
}  // namespace panel_test
