// The port list on the real panel, with virtual ports that are symbolic
// links to pseudo-terminals and the device-change notice sent as the system
// sends it. The machine's own ports may be listed too; their kernel names
// are lower case and sort after the upper-case names used here, and the
// checks look only at the names these tests publish or at relative order.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "link/LinkPorts.h"
#include "tests/support/ComboPick.h"
#include "tests/support/HeldCalls.h"
#include "tests/support/PanelHarness.h"
#include "tests/support/PtyPeer.h"

using namespace tarvex;

namespace tarvex::panel_test {
using namespace tarvex::test;
namespace {

using std::chrono::milliseconds;

class PanelPorts : public ::testing::Test {
  protected:
    std::map<std::string, std::unique_ptr<PtyPeer>> peers;

    PtyPeer& Publish(const std::string& name) {
        auto& peer = peers[name];
        if (!peer) {
            peer = std::make_unique<PtyPeer>();
        }
        peer->Publish(LinkPortSources().virtualFolder, name);
        return *peer;
    }
    void Unpublish(const std::string& name) { peers.at(name)->Unpublish(); }
    PtyPeer& Peer(const std::string& name) { return *peers.at(name); }

    // The entries of the list that these tests published, in list order.
    std::vector<std::string> OwnEntries(const CTarvexDlg& panel) const {
        std::vector<std::string> own;
        for (const std::string& entry : PortEntries(panel)) {
            if (peers.count(entry) != 0) {
                own.push_back(entry);
            }
        }
        return own;
    }

    static bool MachineListsPortsOfItsOwn() { return !ListRealPorts(LinkPortSources()).empty(); }

    // Gives the readouts a text that a reset would clear.
    static void ShowSomeTelemetry(CTarvexDlg& panel) {
        panel.m_link.rpm = panel.m_link.rpm.load() + 77;
        PostRefresh(panel);
        ASSERT_FALSE(panel.m_strRpm.IsEmpty());
    }
};

TEST_F(PanelPorts, AtStartTheFirstSortedPortIsChosenAndOpened) {
    Publish("P3");
    Publish("P1");
    RunPanel([&](CTarvexDlg& panel) {
        EXPECT_EQ(OwnEntries(panel), (std::vector<std::string>{"P1", "P3"}));
        const std::vector<std::string> entries = PortEntries(panel);
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.front(), "P1");
        EXPECT_EQ(panel.m_cbPort.GetCurSel(), 0);
        EXPECT_EQ(PortListText(panel), "P1");
        EXPECT_EQ(panel.m_strPortName.str(), "P1");
        EXPECT_TRUE(LineGetsFrames(Peer("P1"))) << "the worker did not open the chosen port";
        EXPECT_TRUE(LineStaysQuiet(Peer("P3"), milliseconds(100)));
    });
}

TEST_F(PanelPorts, NamesSortByCharacterCodesSoTenComesBeforeTwo) {
    for (const char* name : {"P2", "P10", "P1", "Pb", "PA", "P1a"}) {
        Publish(name);
    }
    RunPanel([&](CTarvexDlg& panel) {
        EXPECT_EQ(OwnEntries(panel),
                  (std::vector<std::string>{"P1", "P10", "P1a", "P2", "PA", "Pb"}));
        const std::vector<std::string> entries = PortEntries(panel);
        EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
    });
}

TEST_F(PanelPorts, AtMostTwentyAreListedSortedAmongThemselves) {
    for (int i = 0; i < 25; ++i) {
        // Not "N" + std::to_string(i): at -O3 GCC 12 inlines that into a
        // memcpy it wrongly takes for an overlapping one (-Wrestrict, a known
        // false positive in its string code), which fails a build with
        // warnings as errors. Appending makes the same name.
        std::string name = "N";
        name += std::to_string(i);
        Publish(name);
    }
    RunPanel([&](CTarvexDlg& panel) {
        const std::vector<std::string> entries = PortEntries(panel);
        EXPECT_EQ(entries.size(), 20U);
        EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
        EXPECT_EQ(std::adjacent_find(entries.begin(), entries.end()), entries.end());
        // Still twenty after a refresh with the same ports.
        EXPECT_EQ(SendDeviceChange(panel, DBT_DEVNODES_CHANGED), TRUE);
        EXPECT_EQ(PortEntries(panel).size(), 20U);
    });
}

TEST_F(PanelPorts, AnAddedPortLeavesTheChosenOneSelectedAndOpen) {
    Publish("P1");
    Publish("P3");
    RunPanel([&](CTarvexDlg& panel) {
        ASSERT_TRUE(LineGetsFrames(Peer("P1")));
        ShowSomeTelemetry(panel);
        const std::string shown = panel.m_strRpm.str();

        Publish("P0");
        EXPECT_EQ(SendDeviceChange(panel, DBT_DEVNODES_CHANGED), TRUE);
        EXPECT_EQ(OwnEntries(panel), (std::vector<std::string>{"P0", "P1", "P3"}));
        EXPECT_EQ(panel.m_cbPort.GetCurSel(), 1);
        EXPECT_EQ(PortListText(panel), "P1");
        EXPECT_EQ(panel.m_strPortName.str(), "P1");
        EXPECT_EQ(panel.m_strRpm.str(), shown) << "the readouts were reset";
        EXPECT_TRUE(LineGetsFrames(Peer("P1"))) << "the link was disturbed";
        EXPECT_TRUE(LineStaysQuiet(Peer("P0"), milliseconds(100)));
    });
}

// A port that goes is never replaced by another: another listed port may be
// another engine, which must not hear the commands, and its readouts must
// not be taken for the lost one's.
TEST_F(PanelPorts, WhenTheChosenPortGoesItStaysChosenAndNoOtherPortHearsAnything) {
    Publish("P1");
    Publish("P3");
    RunPanel([&](CTarvexDlg& panel) {
        ASSERT_TRUE(LineGetsFrames(Peer("P1")));
        ShowSomeTelemetry(panel);
        const std::string shown = panel.m_strRpm.str();

        Unpublish("P1");
        EXPECT_EQ(SendDeviceChange(panel, DBT_DEVNODES_CHANGED), TRUE);
        EXPECT_EQ(OwnEntries(panel), (std::vector<std::string>{"P3"}));
        EXPECT_EQ(panel.m_cbPort.GetCurSel(), CB_ERR) << "no listed port is shown as chosen";
        EXPECT_EQ(panel.m_strPortName.str(), "P1");
        EXPECT_EQ(panel.m_strRpm.str(), shown) << "the last values stay (greyed)";
        EXPECT_EQ(ControlText(panel, IDC_LINK_STATUS), "P1: unplugged");
        EXPECT_TRUE(panel.m_bTelemetryStale);
        EXPECT_TRUE(LineStaysQuiet(Peer("P1"), milliseconds(300)));
        EXPECT_TRUE(LineStaysQuiet(Peer("P3"), milliseconds(300)));
        EXPECT_EQ(panel.m_strPortName.str(), "P1");
    });
}

TEST_F(PanelPorts, TheLastPortGoneKeepsItsNameAndComesBackLockedAsANewController) {
    if (MachineListsPortsOfItsOwn()) {
        GTEST_SKIP() << "the machine lists serial ports of its own, so no list here is ever empty";
    }
    Publish("P1");
    RunPanel([&](CTarvexDlg& panel) {
        ASSERT_TRUE(LineGetsFrames(Peer("P1")));
        ShowSomeTelemetry(panel);
        const std::string shown = panel.m_strRpm.str();

        Unpublish("P1");
        SendDeviceChange(panel, DBT_DEVNODES_CHANGED);
        EXPECT_EQ(panel.m_cbPort.GetCount(), 0);
        EXPECT_EQ(panel.m_cbPort.GetCurSel(), CB_ERR);
        EXPECT_EQ(PortListText(panel), "");
        EXPECT_EQ(panel.m_strPortName.str(), "P1") << "the last name stays chosen";
        EXPECT_EQ(panel.m_strRpm.str(), shown) << "the last values stay (greyed)";
        EXPECT_EQ(ControlText(panel, IDC_LINK_STATUS), "P1: unplugged")
            << "a chosen port that is gone is not 'No serial port found'";
        EXPECT_TRUE(LineStaysQuiet(Peer("P1"), milliseconds(300)));

        Publish("P1");
        SendDeviceChange(panel, DBT_DEVNODES_CHANGED);
        EXPECT_EQ(PortEntries(panel), (std::vector<std::string>{"P1"}));
        EXPECT_EQ(panel.m_cbPort.GetCurSel(), 0);
        EXPECT_EQ(panel.m_strPortName.str(), "P1");
        EXPECT_TRUE(LineGetsFrames(Peer("P1"))) << "the worker did not open the port again";
        // A virtual port proves no identity: what answers is a new controller.
        EXPECT_TRUE(WaitUntil([&] { return panel.m_strRpm.IsEmpty(); }))
            << "the old readouts are still shown under the new controller";
    });
}

TEST_F(PanelPorts, PickingTheChosenEntryOnlyMovesTheFocus) {
    Publish("P1");
    Publish("P3");
    RunPanel([&](CTarvexDlg& panel) {
        ASSERT_TRUE(LineGetsFrames(Peer("P1")));
        ShowSomeTelemetry(panel);
        const std::string shown = panel.m_strRpm.str();
        panel.m_cbPort.SetFocus();
        ASSERT_EQ(CWnd::GetFocus(), &panel.m_cbPort);

        SendCommand(panel, IDC_PORT, CBN_SELCHANGE);
        EXPECT_EQ(panel.m_strPortName.str(), "P1");
        EXPECT_EQ(panel.m_strRpm.str(), shown);
        EXPECT_EQ(CWnd::GetFocus(), panel.GetDlgItem(IDC_ENGINE_STATUS));
        EXPECT_TRUE(LineGetsFrames(Peer("P1"))) << "the open port was disturbed";
    });
}

TEST_F(PanelPorts, PickingAnotherEntryClosesTheOpenPortAndTheWorkerOpensTheNew) {
    Publish("P1");
    Publish("P3");
    RunPanel([&](CTarvexDlg& panel) {
        ASSERT_TRUE(LineGetsFrames(Peer("P1")));
        ShowSomeTelemetry(panel);
        QWidget* list = panel.m_cbPort.GetWidget();
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);  // the operator picks "P3"

        EXPECT_EQ(PortListText(panel), "P3");
        EXPECT_EQ(panel.m_strPortName.str(), "P3");
        EXPECT_EQ(panel.m_strRpm.str(), "") << "an open port was closed: the readouts go";
        EXPECT_EQ(CWnd::GetFocus(), panel.GetDlgItem(IDC_ENGINE_STATUS));
        EXPECT_TRUE(LineStaysQuiet(Peer("P1"), milliseconds(200)));
        EXPECT_TRUE(LineGetsFrames(Peer("P3")));
    });
}

// The port list opened as a click opens it, with the focus on it: the
// real combo box with its popup shown, or nullptr when it did not open.
QComboBox* OpenPortList(CTarvexDlg& panel) {
    auto* list = qobject_cast<QComboBox*>(panel.m_cbPort.GetWidget());
    if (list == nullptr) {
        return nullptr;
    }
    list->setFocus();
    list->showPopup();
    return WaitUntil([&] { return panel.m_cbPort.GetDroppedState() != FALSE; }) ? list : nullptr;
}

// What an arrow key does in the open list on Windows: the selection moves
// and the list says so.
void MoveInTheOpenList(CTarvexDlg& panel, int index) {
    panel.m_cbPort.SetCurSel(index);
    SendCommand(panel, IDC_PORT, CBN_SELCHANGE);
}

// The open list closed as the operator's Enter closes it: the list tells the
// panel itself (CBN_CLOSEUP, where a pick takes effect), posted as it hides,
// and the posted notice is handled before this returns.
bool ClosePortList(CTarvexDlg& panel, QComboBox& list) {
    list.hidePopup();
    if (!WaitUntil([&] { return panel.m_cbPort.GetDroppedState() == FALSE; })) {
        return false;
    }
    QCoreApplication::processEvents();
    return true;
}

// On Windows each key that moves the selection in the open list notifies;
// the pick waits until the list closes, so the operator's Enter closes the
// list rather than reaching the dialog.
TEST_F(PanelPorts, MovesInTheOpenListPickNothingUntilItCloses) {
    Publish("P1");
    Publish("P3");
    RunPanel([&](CTarvexDlg& panel) {
        ASSERT_TRUE(LineGetsFrames(Peer("P1")));
        QComboBox* list = OpenPortList(panel);
        ASSERT_NE(list, nullptr) << "the port list did not open";

        MoveInTheOpenList(panel, 1);
        EXPECT_EQ(panel.m_strPortName.str(), "P1") << "picked while the list was open";
        EXPECT_NE(CWnd::GetFocus(), panel.GetDlgItem(IDC_ENGINE_STATUS))
            << "the focus left the open list";
        EXPECT_NE(panel.m_cbPort.GetDroppedState(), FALSE) << "the list closed under the keys";
        EXPECT_TRUE(LineGetsFrames(Peer("P1")));

        ASSERT_TRUE(ClosePortList(panel, *list)) << "the port list did not close";
        EXPECT_EQ(panel.m_strPortName.str(), "P3");
        EXPECT_EQ(CWnd::GetFocus(), panel.GetDlgItem(IDC_ENGINE_STATUS));
        EXPECT_TRUE(LineGetsFrames(Peer("P3")));
    });
}

// The system's list changes while the operator moves in the open list: the
// list is not rebuilt under the keys (which would put the selection back on
// the port kept, and the Enter would pick that), the pick made there holds,
// and the new list shows once the list has closed.
TEST_F(PanelPorts, AListReadWhileTheListIsOpenWaitsForItsClose) {
    Publish("P1");
    Publish("P3");
    RunPanel([&](CTarvexDlg& panel) {
        ASSERT_TRUE(LineGetsFrames(Peer("P1")));
        QComboBox* list = OpenPortList(panel);
        ASSERT_NE(list, nullptr) << "the port list did not open";
        MoveInTheOpenList(panel, 1);  // P3

        Publish("P2");
        panel.SendMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
        ASSERT_TRUE(WaitForPortList(panel));
        EXPECT_EQ(OwnEntries(panel), (std::vector<std::string>{"P1", "P3"}))
            << "the open list was rebuilt";
        EXPECT_EQ(panel.m_cbPort.GetCurSel(), 1) << "the operator's move was undone";

        ASSERT_TRUE(ClosePortList(panel, *list)) << "the port list did not close";
        EXPECT_EQ(panel.m_strPortName.str(), "P3");
        EXPECT_EQ(OwnEntries(panel), (std::vector<std::string>{"P1", "P2", "P3"}));
        EXPECT_EQ(PortListText(panel), "P3");
        EXPECT_TRUE(LineGetsFrames(Peer("P3")));
    });
}

// The start of a rate request on the line: sync byte, action command and
// the request for 20 or 100 Hz.
const std::vector<std::uint8_t> kAsk20Hz{0xFF, 0x20, 0x07};
const std::vector<std::uint8_t> kAsk100Hz{0xFF, 0x20, 0x09};

// Whether `frame` arrives on the line within `timeout`, read while the
// panel's loop (and so its transmit tick) runs.
bool LineCarries(PtyPeer& peer, const std::vector<std::uint8_t>& frame,
                 milliseconds timeout = milliseconds(10000)) {
    peer.Discard();
    std::vector<std::uint8_t> seen;
    return WaitUntil(
        [&] {
            const std::vector<std::uint8_t> got = peer.Receive(512, milliseconds(10));
            seen.insert(seen.end(), got.begin(), got.end());
            return std::search(seen.begin(), seen.end(), frame.begin(), frame.end()) != seen.end();
        },
        timeout);
}

// What the update-rate list shows is what the line asks for, across a port
// change, and every pick of the operator is taken, even of the entry that
// the list already shows.
TEST_F(PanelPorts, TheRateListShowsTheRateAskedForAndEveryPickIsTaken) {
    Publish("P1");
    Publish("P2");
    RunPanel([&](CTarvexDlg& panel) {
        ASSERT_TRUE(LineGetsFrames(Peer("P1")));
        // A controller that takes rate requests and reports 20 Hz.
        panel.m_link.protocolVersion = 1;
        panel.m_link.updateRate = 0;
        auto* list = qobject_cast<QComboBox*>(panel.m_cbUpdateRate.GetWidget());
        ASSERT_TRUE(test::PickWithTheMouse(*list, 2));
        EXPECT_EQ(panel.m_link.rateSelection, 2);
        EXPECT_TRUE(LineCarries(Peer("P1"), kAsk100Hz));

        QWidget* ports = panel.m_cbPort.GetWidget();
        ports->setFocus();
        QTest::keyClick(ports, Qt::Key_Down);  // the operator picks "P2"
        ASSERT_EQ(panel.m_strPortName.str(), "P2");
        EXPECT_EQ(ControlText(panel, 1035), "100Hz") << "the list must show the rate asked for";
        EXPECT_EQ(panel.m_link.rateSelection, 2);
        // What P1 reported is forgotten with it; P2 reports the same.
        ASSERT_TRUE(LineGetsFrames(Peer("P2")));
        EXPECT_EQ(panel.m_link.protocolVersion, 0);
        panel.m_link.protocolVersion = 1;
        panel.m_link.updateRate = 0;
        EXPECT_TRUE(LineCarries(Peer("P2"), kAsk100Hz));

        ASSERT_TRUE(test::PickWithTheMouse(*list, 0));
        EXPECT_EQ(panel.m_link.rateSelection, 0);
        EXPECT_FALSE(LineCarries(Peer("P2"), kAsk100Hz, milliseconds(300)))
            << "the controller is still asked for 100 Hz after the operator chose 20 Hz";

        // The list shows an entry that is not the chosen rate (the program
        // selected it); the operator picks that entry, and it is taken.
        panel.m_link.updateRate = 2;  // the controller now reports 100 Hz
        panel.m_cbUpdateRate.SetCurSel(2);
        ASSERT_EQ(panel.m_link.rateSelection, 0) << "a program selection changes no rate";
        EXPECT_TRUE(LineCarries(Peer("P2"), kAsk20Hz));
        ASSERT_TRUE(test::PickWithTheMouse(*list, 2));
        EXPECT_EQ(panel.m_link.rateSelection, 2);
        EXPECT_FALSE(LineCarries(Peer("P2"), kAsk20Hz, milliseconds(300)));
    });
}

TEST_F(PanelPorts, OtherDeviceChangeTypesAreGrantedWithoutARefresh) {
    Publish("P1");
    RunPanel([&](CTarvexDlg& panel) {
        Publish("P0");
        for (const WPARAM type : {WPARAM{0x8000}, WPARAM{0x8001}, WPARAM{0x8004}, WPARAM{0x0018}}) {
            EXPECT_EQ(SendDeviceChange(panel, type), TRUE) << type;
            EXPECT_EQ(OwnEntries(panel), (std::vector<std::string>{"P1"})) << type;
        }
        EXPECT_EQ(SendDeviceChange(panel, DBT_DEVNODES_CHANGED), TRUE);
        EXPECT_EQ(OwnEntries(panel), (std::vector<std::string>{"P0", "P1"}));
        EXPECT_EQ(panel.m_strPortName.str(), "P1");
    });
}

// The controller behind the chosen name is replaced while the operator drags
// the stick: the drag ends there, the stick is locked at 0, and what the
// mouse does next moves nothing. The new controller hears only the locked
// mode frame.
TEST_F(PanelPorts, ANewControllerDuringADragLocksTheStickAtZero) {
    Publish("P1");
    RunPanel([&](CTarvexDlg& panel) {
        ASSERT_TRUE(LineGetsFrames(Peer("P1")));
        ClickAt(panel.m_btnEnableCtrl, Centre(panel.m_btnEnableCtrl));
        CColorSlider& stick = panel.m_throttleStick;
        CRect area;
        stick.GetClientRect(&area);
        const int x = area.Width() / 2;
        Press(stick, {x, area.Height() - 4});
        Move(stick, {x, area.Height() / 2});
        ASSERT_TRUE(stick.m_bDragging);
        ASSERT_GT(panel.m_link.throttleCmd, 0);

        // Another controller under the same name: the old line hangs up, a
        // new terminal is published as P1.
        PtyPeer replacement;
        Unpublish("P1");
        peers.at("P1")->HangUp();
        replacement.Publish(LinkPortSources().virtualFolder, "P1");
        SendDeviceChange(panel, DBT_DEVNODES_CHANGED);
        ASSERT_TRUE(WaitUntil([&] { return !stick.IsWindowEnabled(); }))
            << "the panel did not lock again for the new controller";
        ASSERT_EQ(panel.m_strPortName.str(), "P1");
        EXPECT_FALSE(stick.m_bDragging);
        EXPECT_EQ(stick.m_nDragDelta, 0);
        EXPECT_EQ(stick.m_nPos, 0);
        EXPECT_FALSE(stick.IsWindowEnabled());
        Move(stick, {x, 4});
        Release(stick, {x, 4});
        EXPECT_EQ(stick.m_nPos, 0);
        EXPECT_EQ(Commands(panel.m_link), (CommandFields{0, 0, 0, 0, 0, 0}));

        // The transmit tick runs on this thread: read without blocking it.
        std::vector<std::uint8_t> heard;
        EXPECT_TRUE(WaitUntil([&] {
            std::uint8_t byte = 0;
            while (heard.size() < 12 && ::read(replacement.Master(), &byte, 1) == 1) {
                heard.push_back(byte);
            }
            return heard.size() == 12;
        }));
        EXPECT_EQ(heard, (std::vector<std::uint8_t>{0xFF, 0x10, 0x00, 0xEC, 0xFF, 0x10, 0x00, 0xEC,
                                                    0xFF, 0x10, 0x00, 0xEC}));
    });
}

// The system's port list for a panel's reader (declared before the panel,
// so that it outlives the reader); once `slow` is set, each reading is held
// until the test lets it go (or `limit` passes).
struct SlowReadings {
    explicit SlowReadings(milliseconds heldFor) : limit(heldFor) {}
    [[nodiscard]] PortLister Lister() {
        return [this]() -> PortNames {
            if (slow) {
                held.Hold(limit);
            }
            return ReadLinkPorts();
        };
    }
    SlowReadings(const SlowReadings&) = delete;
    SlowReadings& operator=(const SlowReadings&) = delete;
    ~SlowReadings() { held.LetGo(); }

    milliseconds limit;
    HeldCalls held;
    std::atomic<bool> slow{false};
};

// The list is read on a thread of its own. A reading that takes as long as
// it likes (the process table of a crowded machine, read again at each of
// another user's pseudo-terminals) holds neither the window nor the transmit
// tick; notices meanwhile cost one reading more, and the list is rebuilt when
// the reading arrives, the chosen port kept.
TEST_F(PanelPorts, ASlowReadingHoldsNeitherTheWindowNorTheTick) {
    Publish("P1");
    SlowReadings readings(milliseconds(3000));
    HeldCalls& held = readings.held;
    CTarvexDlg dlg;
    dlg.UsePortLister(readings.Lister());
    RunPanel(dlg, [&](CTarvexDlg& panel) {
        ASSERT_TRUE(LineGetsFrames(Peer("P1")));
        Publish("P0");
        readings.slow = true;
        EXPECT_EQ(panel.SendMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0), TRUE);
        // A notice that read the list itself would return only once the
        // reading had given up waiting.
        ASSERT_TRUE(WaitUntil([&] { return held.Inside() == 1; }))
            << "the notice waited for the reading, or no reading began";
        for (int i = 0; i < 3; ++i) {
            panel.SendMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
        }
        EXPECT_TRUE(LineGetsFrames(Peer("P1"))) << "the tick stopped while the list was read";
        EXPECT_EQ(held.Inside(), 1U) << "the frames were sent only once the reading had ended";
        EXPECT_TRUE(panel.PortListPending());
        EXPECT_EQ(OwnEntries(panel), (std::vector<std::string>{"P1"}));

        held.LetGo();
        ASSERT_TRUE(WaitForPortList(panel));
        EXPECT_EQ(OwnEntries(panel), (std::vector<std::string>{"P0", "P1"}));
        EXPECT_EQ(PortListText(panel), "P1");
        EXPECT_EQ(panel.m_strPortName.str(), "P1");
        EXPECT_TRUE(LineGetsFrames(Peer("P1")));
        EXPECT_EQ(held.Entered(), 2U) << "the notices during the reading were not merged";
    });
}

// The panel closes while a reading is under way: the close waits for that
// reading (the kernel's tables always answer) and nothing of it arrives
// after the window has gone.
TEST_F(PanelPorts, AClosingDuringAReadingEndsTheReaderWithIt) {
    Publish("P1");
    SlowReadings readings(milliseconds(10000));
    HeldCalls& held = readings.held;
    CTarvexDlg dlg;
    dlg.UsePortLister(readings.Lister());
    std::thread letter;
    const INT_PTR result = RunPanel(
        dlg,
        [&](CTarvexDlg& panel) {
            ASSERT_TRUE(LineGetsFrames(Peer("P1")));
            readings.slow = true;
            panel.SendMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
            ASSERT_TRUE(WaitUntil([&] { return held.Inside() == 1; }));
            // Let go a moment after the close has begun.
            letter = std::thread([&] {
                std::this_thread::sleep_for(milliseconds(1000));
                held.LetGo();
            });
            panel.EndDialog(IDOK);
        },
        PanelEnd::ByTheBody);
    EXPECT_EQ(held.Inside(), 0U) << "the window closed with the reading still under way";
    EXPECT_EQ(result, IDOK);
    if (letter.joinable()) {
        letter.join();
    }
}

}  // namespace
}  // namespace tarvex::panel_test
