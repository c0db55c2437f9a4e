// The panel under port faults: the operator switching between two live
// controllers many times, ports appearing and vanishing many times a second,
// and the chosen adapter unplugged and plugged back. Throughout, the window
// must keep handling its messages: a wait for the port lock lasts at most one
// open attempt and the 200 ms pause after it. And whenever another port is
// chosen, the panel is locked again before anything is sent on it: commands
// meant for one controller never reach another.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "tests/support/PanelHarness.h"

using namespace tarvex;

namespace tarvex::faults {
using namespace tarvex::test;
namespace {

// Far above one open attempt plus 200 ms, far below anything a person would
// call a frozen window: a bound that proves no freeze without timing the
// machine.
constexpr auto kNoFreeze = 1000ms;
// The largest gap of the UI thread's timer while ports change around it. A
// machine busy with other work leaves a runnable thread waiting for a core
// for a second and more, so the bound is one that only a window frozen for
// seconds breaks; the figure itself is printed.
constexpr auto kFrozen = 5000ms;
// Generous bounds for what takes a few 50 ms polls.
constexpr auto kSoon = 10000ms;

std::size_t ModeFrames(const std::vector<ecusim::Command>& commands) {
    return static_cast<std::size_t>(
        std::count_if(commands.begin(), commands.end(),
                      [](const ecusim::Command& c) { return (c.code & 0xF0) == 0x10; }));
}

void ReportGap(const char* storm, std::chrono::milliseconds gap) {
    std::printf("[ figures  ] %s: largest gap of the UI thread's 10 ms timer %lld ms\n", storm,
                static_cast<long long>(gap.count()));
}

class PortSwitching : public PanelFaultTest {};

// Pauses between two picks, in ms: picks in quick succession land while the
// worker is still opening the previous port; the longer ones leave time to
// see where the frames go.
constexpr int kPauses[] = {0, 5, 20, 0, 60, 120, 0, 35, 150, 10, 80, 0, 200, 45, 100};

TEST_F(PortSwitching, FramesGoOnlyToTheChosenControllerAndTheWindowNeverFreezes) {
    LiveController sim0(Folder(), "SIM0");
    LiveController sim1(Folder(), "SIM1");
    CTarvexDlg dlg;
    std::chrono::milliseconds gap{};
    int picks = 0;
    RunPanel(dlg, [&](CTarvexDlg& panel) {
        ASSERT_EQ(PortListText(panel), "SIM0");
        ASSERT_TRUE(WaitUntil([&] { return ModeFrames(sim0.TakeCommands()) > 0; }, kSoon));

        ResponsivenessProbe probe;
        bool last = false;
        for (int round = 0; round < 3; ++round) {
            for (const int pause : kPauses) {
                last = !last;
                PickPort(panel, last);
                ++picks;
                LiveController& chosen = last ? sim1 : sim0;
                LiveController& other = last ? sim0 : sim1;
                ASSERT_EQ(PortListText(panel), chosen.Name());
                ASSERT_EQ(panel.m_strPortName.str(), chosen.Name());
                if (pause < 60) {
                    QTest::qWait(pause);
                    continue;
                }
                // The pick closed the other port before it returned; what
                // that port still had on its way arrives, then nothing.
                ASSERT_TRUE(TakeUntilGap([&] { return other.TakeCommands().size(); }))
                    << other.Name() << " kept receiving frames (pick " << picks << ")";
                QTest::qWait(pause - 30);
                EXPECT_EQ(other.TakeCommands().size(), 0U)
                    << other.Name() << " received frames while " << chosen.Name()
                    << " was chosen (pick " << picks << ")";
            }
        }
        gap = probe.LargestGap();

        // Settled on the last pick: the chosen controller gets the ticks, the
        // other nothing at all.
        LiveController& chosen = last ? sim1 : sim0;
        LiveController& other = last ? sim0 : sim1;
        ASSERT_TRUE(TakeUntilGap([&] { return other.TakeCommands().size(); }))
            << other.Name() << " kept receiving frames";
        std::size_t frames = 0;
        EXPECT_TRUE(WaitUntil(
            [&] {
                frames += ModeFrames(chosen.TakeCommands());
                return frames >= 10;
            },
            kSoon));
        EXPECT_EQ(other.TakeCommands().size(), 0U);
    });
    ReportGap("rapid port switching", gap);
    EXPECT_EQ(picks, 3 * static_cast<int>(std::size(kPauses)));
    EXPECT_LT(gap, kFrozen);
}

// The chosen port keeps failing to open, so the worker spends most of its
// time in the 200 ms pause with the port lock held, and takes the lock again
// at once after it. A pick must still get the lock within one attempt and
// that pause, not lose the race to the worker again and again.
TEST_F(PortSwitching, APickWhileTheChosenPortFailsToOpenTakesAtMostOneRetry) {
    const BusyPort busy(Folder(), "BAD0");  // held by another program
    ASSERT_TRUE(busy.Held());
    LiveController sim0(Folder(), "SIM0");
    CTarvexDlg dlg;
    std::chrono::milliseconds longestPick{};
    RunPanel(dlg, [&](CTarvexDlg& panel) {
        ASSERT_EQ(PortListText(panel), "BAD0");
        for (int round = 0; round < 8; ++round) {
            QTest::qWait(250);  // the worker retries BAD0
            const Clock::time_point before = Clock::now();
            PickPort(panel, /*last=*/true);
            longestPick = std::max(
                longestPick,
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before));
            ASSERT_EQ(panel.m_strPortName.str(), "SIM0");
            (void)sim0.TakeCommands();
            EXPECT_TRUE(WaitUntil([&] { return ModeFrames(sim0.TakeCommands()) > 0; }, kSoon));
            PickPort(panel, /*last=*/false);
            ASSERT_EQ(panel.m_strPortName.str(), "BAD0");
        }
    });
    std::printf("[ figures  ] longest pick while the chosen port fails to open: %lld ms\n",
                static_cast<long long>(longestPick.count()));
    EXPECT_LT(longestPick, kNoFreeze);
}

// Links created and removed in a loop in the virtual ports folder: some lead
// to a live terminal, some to a device that is no serial line (never
// listed), some lead nowhere.
class PortChurn {
  public:
    PortChurn(std::string folder, std::string terminal, bool includeChosen)
        : folder_(std::move(folder)),
          terminal_(std::move(terminal)),
          includeChosen_(includeChosen) {
        thread_ = std::thread([this] { Run(); });
    }
    PortChurn(const PortChurn&) = delete;
    PortChurn& operator=(const PortChurn&) = delete;
    ~PortChurn() { Stop(); }

    // Ends the churn and removes every link it made.
    void Stop() {
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
        for (const std::string& name : Names()) {
            ::unlink((folder_ + "/" + name).c_str());
        }
    }
    [[nodiscard]] int Changes() const { return changes_.load(); }

  private:
    static std::vector<std::string> Names() {
        return {"AUX0", "AUX1", "BAD0", "BAD1", "GONE0", "ZZZ9", "COM10", "COM2"};
    }
    std::string TargetOf(const std::string& name) const {
        if (name.rfind("BAD", 0) == 0) {
            return "/dev/null";  // a character device that is no serial line: never listed
        }
        if (name.rfind("GONE", 0) == 0) {
            return folder_ + "/nowhere";
        }
        return terminal_;
    }
    void Run() {
        std::mt19937 random(12345);
        const std::vector<std::string> names = Names();
        while (!stop_.load()) {
            const std::string& name = names[random() % names.size()];
            const std::string link = folder_ + "/" + name;
            if (::unlink(link.c_str()) != 0) {
                [[maybe_unused]] const int made = ::symlink(TargetOf(name).c_str(), link.c_str());
            }
            if (includeChosen_ && random() % 8 == 0) {
                // The chosen controller's link flickers too.
                const std::string sim = folder_ + "/SIM0";
                char target[256];
                const ssize_t length = ::readlink(sim.c_str(), target, sizeof target - 1);
                if (length > 0) {
                    simTarget_.assign(target, static_cast<std::size_t>(length));
                    ::unlink(sim.c_str());
                } else if (!simTarget_.empty()) {
                    [[maybe_unused]] const int made = ::symlink(simTarget_.c_str(), sim.c_str());
                }
            }
            ++changes_;
            std::this_thread::sleep_for(2ms);
        }
        if (!simTarget_.empty()) {
            [[maybe_unused]] const int made =
                ::symlink(simTarget_.c_str(), (folder_ + "/SIM0").c_str());
        }
    }

    std::string folder_;
    std::string terminal_;
    bool includeChosen_;
    std::string simTarget_;
    std::atomic<bool> stop_{false};
    std::atomic<int> changes_{0};
    std::thread thread_;
};

struct ChurnCase {
    const char* name;
    bool chosenFlickers;
};

class PortsComingAndGoing : public PanelFaultTest,
                            public ::testing::WithParamInterface<ChurnCase> {};

TEST_P(PortsComingAndGoing, ListEndsConsistentAndTheChosenControllerGetsTheFrames) {
    LiveController sim0(Folder(), "SIM0");
    PtyPeer spare;  // a live terminal for the churned links to lead to
    const std::unique_ptr<DeviceWatch> watch = WatchDevices();
    ASSERT_TRUE(watch->Watching());

    CTarvexDlg dlg;
    std::chrono::milliseconds gap{};
    int changes = 0;
    RunPanel(dlg, [&](CTarvexDlg& panel) {
        ASSERT_TRUE(WaitUntil([&] { return ModeFrames(sim0.TakeCommands()) > 0; }, kSoon));
        {
            ResponsivenessProbe probe;
            PortChurn churn(Folder(), spare.TerminalPath(), GetParam().chosenFlickers);
            QTest::qWait(3000);
            churn.Stop();
            changes = churn.Changes();
            gap = probe.LargestGap();
        }
        // Only SIM0 and the machine's own ports are left: once the last
        // notice has been handled, the list shows exactly them and SIM0 is
        // chosen again (it is the first or, after flickering, the only
        // choice left of the virtual ones).
        const std::vector<std::string> expected = SystemPortsSorted();
        ASSERT_NE(std::find(expected.begin(), expected.end(), "SIM0"), expected.end());
        EXPECT_TRUE(WaitUntil([&] { return PortEntries(panel) == expected; }, kSoon))
            << "the list did not settle on the ports that exist";
        if (!GetParam().chosenFlickers) {
            EXPECT_EQ(PortListText(panel), "SIM0");
            EXPECT_EQ(panel.m_strPortName.str(), "SIM0");
        }
        // Picking SIM0 (a no-op when it is chosen) makes the last check the
        // same for both cases: the frames reach it.
        if (PortListText(panel) != "SIM0") {
            PickPort(panel, false);
        }
        (void)sim0.TakeCommands();
        std::size_t frames = 0;
        EXPECT_TRUE(WaitUntil(
            [&] {
                frames += ModeFrames(sim0.TakeCommands());
                return frames >= 10;
            },
            kSoon));
    });
    std::printf("[ figures  ] %s: %d link changes in 3 s\n", GetParam().name, changes);
    ReportGap(GetParam().name, gap);
    EXPECT_GT(changes, 300);
    EXPECT_LT(gap, kFrozen);
}

INSTANTIATE_TEST_SUITE_P(Churn, PortsComingAndGoing,
                         ::testing::Values(ChurnCase{"others_churn", false},
                                           ChurnCase{"chosen_flickers_too", true}),
                         CaseName());

class AdapterUnplugged : public PanelFaultTest {};

struct OperatorAction {
    const char* name;
    CWnd& (*control)(CTarvexDlg&);
    std::uint8_t modeFrame;  // the mode frame's command byte it leads to
};
// After its own "Enable Ctrl" (which asks for Stop), each controller plugged
// back is asked for another mode.
const OperatorAction kActions[] = {
    {"Ready tile", [](CTarvexDlg& p) -> CWnd& { return p.m_btnReady; }, 0x18},
    {"Start tile", [](CTarvexDlg& p) -> CWnd& { return p.m_btnStart; }, 0x1C},
    {"Stop tile", [](CTarvexDlg& p) -> CWnd& { return p.m_btnStop; }, 0x14},
};

bool Arrives(LiveController& controller, std::uint8_t modeFrame) {
    bool arrived = false;
    return WaitUntil(
        [&] {
            for (const ecusim::Command& c : controller.TakeCommands()) {
                arrived = arrived || c.code == modeFrame;
            }
            return arrived;
        },
        kSoon);
}

// A virtual controller plugged back under the same name proves no identity,
// so each one is a new controller: the panel locks again for it, and the
// operator's commands reach it after its own "Enable Ctrl".
TEST_F(AdapterUnplugged, PanelReconnectsToTheControllerPluggedBackUnderTheSameName) {
    auto controller = std::make_unique<LiveController>(Folder(), "SIM0");
    const std::unique_ptr<DeviceWatch> watch = WatchDevices();
    CTarvexDlg dlg;
    std::chrono::milliseconds gap{};
    RunPanel(dlg, [&](CTarvexDlg& panel) {
        ASSERT_TRUE(WaitUntil([&] { return ModeFrames(controller->TakeCommands()) > 0; }, kSoon));
        QTest::mouseClick(panel.m_btnEnableCtrl.GetWidget(), Qt::LeftButton);
        ASSERT_TRUE(Arrives(*controller, 0x14));
        ResponsivenessProbe probe;
        for (int plug = 0; plug < 3; ++plug) {
            controller->HangUp();
            // Unplugged for a while: the panel keeps the name and retries.
            QTest::qWait(400);
            EXPECT_EQ(panel.m_strPortName.str(), "SIM0");
            controller = std::make_unique<LiveController>(Folder(), "SIM0");
            ASSERT_TRUE(
                WaitUntil([&] { return ModeFrames(controller->TakeCommands()) > 0; }, kSoon))
                << "no frames reached the controller plugged back (" << plug + 1 << ")";
            // The worker opens the chosen name again by itself; the list
            // follows at the next notice of the device watch.
            EXPECT_TRUE(WaitUntil([&] { return PortListText(panel) == "SIM0"; }, kSoon))
                << PortListText(panel);
            ASSERT_TRUE(
                WaitUntil([&] { return panel.m_btnEnableCtrl.IsWindowVisible() != FALSE; }, kSoon))
                << "the panel did not lock again for the controller plugged back";

            QTest::mouseClick(panel.m_btnEnableCtrl.GetWidget(), Qt::LeftButton);
            EXPECT_TRUE(Arrives(*controller, 0x14)) << "its own Enable Ctrl did not reach it";
            const OperatorAction& action = kActions[plug];
            QWidget* target = action.control(panel).GetWidget();
            ASSERT_NE(target, nullptr);
            QTest::mouseClick(target, Qt::LeftButton);
            EXPECT_TRUE(Arrives(*controller, action.modeFrame))
                << action.name << " did not reach the controller plugged back";
        }
        gap = probe.LargestGap();
    });
    ReportGap("adapter unplugged and plugged back", gap);
    EXPECT_LT(gap, kFrozen);
}

// ---- Another controller ------------------------------------------------------------

void WheelNotchesOver(CWnd& control, int notches) {
    for (int i = 0; i < notches; ++i) {
        Wheel(control, 120);
    }
}

bool Receives(LiveController& controller, ecusim::Command wanted) {
    return WaitUntil(
        [&] {
            const std::vector<ecusim::Command> got = controller.TakeCommands();
            return std::find(got.begin(), got.end(), wanted) != got.end();
        },
        kSoon);
}

// With real clicks and wheel notches: "Enable Ctrl", the Start tile, and the
// stick three notches up; the controller gets Start at throttle 30.
void StartAtThirty(CTarvexDlg& panel, LiveController& controller) {
    QTest::mouseClick(panel.m_btnEnableCtrl.GetWidget(), Qt::LeftButton);
    QTest::mouseClick(panel.m_btnStart.GetWidget(), Qt::LeftButton);
    WheelNotchesOver(panel.m_throttleStick, 3);
    ASSERT_EQ(panel.m_link.throttleCmd, 30);
    ASSERT_TRUE(Receives(controller, {0x1C, 0x1E}))
        << "Start at 30 did not reach " << controller.Name();
}

// A test and a setting asked for with real clicks, still waiting for the
// next tick when the port changes.
void AskForATestAndASetting(CTarvexDlg& panel) {
    ASSERT_TRUE(
        WaitUntil([&] { return panel.m_btnTestGlowPlug.IsWindowEnabled() != FALSE; }, kSoon));
    ASSERT_TRUE(WaitUntil([&] { return panel.m_link.ignPumpVoltage != 0; }, kSoon));
    QTest::mouseClick(panel.m_btnTestGlowPlug.GetWidget(), Qt::LeftButton);
    QWidget* arrows = panel.GetDlgItem(IDC_IGN_PUMP_SPIN)->GetWidget();
    QTest::mousePress(arrows, Qt::LeftButton, {}, QPoint(arrows->width() / 2, 1));
    QTest::mouseRelease(arrows, Qt::LeftButton, {}, QPoint(arrows->width() / 2, 1));
    ASSERT_NE(panel.m_link.testCmd, 0);
    ASSERT_NE(panel.m_link.ignPumpCmd, 0);
}

// How the panel comes to another controller: the one that must from then on
// hear only the locked mode frame.
struct SwitchCase {
    const char* name;
    LiveController& (*switchAway)(CTarvexDlg&, LiveController& sim0, LiveController& sim1,
                                  std::unique_ptr<LiveController>& replacement);
};

const SwitchCase kSwitches[] = {
    {"the operator picks the other controller",
     [](CTarvexDlg& panel, LiveController&, LiveController& sim1,
        std::unique_ptr<LiveController>&) -> LiveController& {
         AskForATestAndASetting(panel);
         PickPort(panel, /*last=*/true);  // before any tick can send them
         return sim1;
     }},
    {"the chosen controller is replaced by another under its name",
     [](CTarvexDlg& panel, LiveController& sim0, LiveController&,
        std::unique_ptr<LiveController>& replacement) -> LiveController& {
         AskForATestAndASetting(panel);
         sim0.HangUp();
         sim0.Unpublish();
         replacement = std::make_unique<LiveController>(sim0.Folder(), "SIM0");
         return *replacement;
     }},
};

class AnotherController : public PanelFaultTest {};

TEST_F(AnotherController, GetsOnlyTheLockedModeFrameUntilItsOwnEnableCtrl) {
    for (const SwitchCase& c : kSwitches) {
        SCOPED_TRACE(c.name);
        LiveController sim0(Folder(), "SIM0");
        LiveController sim1(Folder(), "SIM1");
        std::unique_ptr<LiveController> replacement;
        const std::unique_ptr<DeviceWatch> watch = WatchDevices();
        CTarvexDlg dlg;
        RunPanel(dlg, [&](CTarvexDlg& panel) {
            ASSERT_EQ(panel.m_strPortName.str(), "SIM0");
            ASSERT_TRUE(WaitUntil([&] { return ModeFrames(sim0.TakeCommands()) > 0; }, kSoon));
            StartAtThirty(panel, sim0);

            LiveController& other = c.switchAway(panel, sim0, sim1, replacement);
            ASSERT_TRUE(WaitUntil(
                [&] {
                    return panel.m_strPortName.str() == other.Name() && panel.m_hPort.IsOpen() &&
                           panel.m_btnEnableCtrl.IsWindowVisible() != FALSE;
                },
                kSoon))
                << "the panel did not open " << other.Name() << " locked";

            // Locked again, as before "Enable Ctrl", with nothing pending.
            EXPECT_EQ(panel.m_link.modeCmd, 0);
            EXPECT_EQ(panel.m_link.throttleCmd, 0);
            EXPECT_EQ(panel.m_link.testCmd, 0);
            EXPECT_EQ(panel.m_link.ignPumpCmd, 0);
            EXPECT_EQ(panel.m_link.rpmAccCmd, 0);
            EXPECT_EQ(panel.m_throttleStick.m_nPos, 0);
            for (CColorButton* tile : {&panel.m_btnStop, &panel.m_btnReady, &panel.m_btnStart}) {
                EXPECT_FALSE(tile->IsWindowEnabled());
                EXPECT_EQ(tile->m_crFill, 0xB4B4B4U);
            }
            EXPECT_FALSE(panel.m_throttleStick.IsWindowEnabled());
            EXPECT_TRUE(panel.m_btnEnableCtrl.IsWindowVisible());

            // The other controller hears only the locked mode frame, also
            // when the locked stick is turned; the test and the setting asked
            // for the first controller never reach it.
            std::vector<ecusim::Command> heard;
            ASSERT_TRUE(WaitUntil(
                [&] {
                    const std::vector<ecusim::Command> got = other.TakeCommands();
                    heard.insert(heard.end(), got.begin(), got.end());
                    return heard.size() >= 5;
                },
                kSoon));
            WheelNotchesOver(panel.m_throttleStick, 2);
            QTest::qWait(300);
            const std::vector<ecusim::Command> more = other.TakeCommands();
            heard.insert(heard.end(), more.begin(), more.end());
            for (const ecusim::Command& command : heard) {
                EXPECT_EQ(command, (ecusim::Command{0x10, 0x00}))
                    << std::hex << other.Name() << " got " << +command.code << " "
                    << +command.value;
            }

            // Its own "Enable Ctrl" asks it for Stop at throttle 0.
            QTest::mouseClick(panel.m_btnEnableCtrl.GetWidget(), Qt::LeftButton);
            EXPECT_TRUE(Receives(other, {0x14, 0x00}));
        });
    }
}

// A hang-up, and the chosen port gone from the list, with another controller
// listed: the panel stays on the lost name, nothing reaches the other one, and
// the operator sees the loss (grey readouts, "unplugged").
TEST_F(AnotherController, ALostPortIsNotReplacedByAnotherListedOne) {
    auto sim0 = std::make_unique<LiveController>(Folder(), "SIM0");
    LiveController sim1(Folder(), "SIM1");
    const std::unique_ptr<DeviceWatch> watch = WatchDevices();
    CTarvexDlg dlg;
    RunPanel(dlg, [&](CTarvexDlg& panel) {
        ASSERT_EQ(panel.m_strPortName.str(), "SIM0");
        ASSERT_TRUE(WaitUntil([&] { return ModeFrames(sim0->TakeCommands()) > 0; }, kSoon));
        StartAtThirty(panel, *sim0);
        ASSERT_TRUE(WaitUntil([&] { return !panel.m_strRpm.IsEmpty(); }, kSoon));
        const std::string shown = panel.m_strEngineStatus.str();

        sim0->HangUp();
        sim0->Unpublish();
        ASSERT_TRUE(WaitUntil(
            [&] { return ControlText(panel, IDC_LINK_STATUS) == "SIM0: unplugged"; }, kSoon))
            << ControlText(panel, IDC_LINK_STATUS);
        QTest::qWait(1000);
        EXPECT_EQ(panel.m_strPortName.str(), "SIM0");
        EXPECT_EQ(ControlText(panel, IDC_LINK_STATUS), "SIM0: unplugged");
        EXPECT_EQ(panel.m_strEngineStatus.str(), shown) << "the last values stay";
        EXPECT_TRUE(panel.m_bTelemetryStale) << "and are greyed";
        EXPECT_TRUE(sim1.TakeCommands().empty()) << "the other controller heard the panel";
    });
}

// ---- A controller that may have changed behind an open port -------------------------

// Everything `controller` hears during `span`, and after it until it has
// heard at least five frames (a busy machine delays the ticks, it does not
// make them wrong), read while the panel's loop (and so its transmit tick)
// runs.
std::vector<ecusim::Command> HeardDuring(LiveController& controller,
                                         std::chrono::milliseconds span) {
    std::vector<ecusim::Command> heard;
    const Clock::time_point end = Clock::now() + span;
    [[maybe_unused]] const bool over = WaitUntil(
        [&] {
            const std::vector<ecusim::Command> got = controller.TakeCommands();
            heard.insert(heard.end(), got.begin(), got.end());
            return Clock::now() >= end && heard.size() >= 5;
        },
        span + kSoon);
    return heard;
}

void ExpectOnly(const std::vector<ecusim::Command>& heard, ecusim::Command only, const char* when) {
    EXPECT_GE(heard.size(), 5U) << when << ": the transmit tick stopped";
    for (const ecusim::Command& command : heard) {
        EXPECT_EQ(command, only) << when << ": got " << std::hex << +command.code << " "
                                 << +command.value;
    }
}

bool ControlReleased(CTarvexDlg& panel) {
    return panel.m_btnEnableCtrl.IsWindowVisible() != FALSE;
}

class SilentController : public PanelFaultTest {};

// A controller that goes quiet with its port open may have been replaced (a
// cable moved at the far end) or restarted: after more than two seconds the
// panel lets go, keeps the last readouts greyed, and the controller that
// speaks again hears only the locked mode frame until "Enable Ctrl".
TEST_F(SilentController, AShortSilenceKeepsControlALongOneLocksUntilEnableCtrl) {
    LiveController sim0(Folder(), "SIM0");
    CTarvexDlg dlg;
    RunPanel(dlg, [&](CTarvexDlg& panel) {
        ASSERT_TRUE(WaitUntil([&] { return ModeFrames(sim0.TakeCommands()) > 0; }, kSoon));
        StartAtThirty(panel, sim0);
        ASSERT_TRUE(
            WaitUntil([&] { return panel.m_btnTestGlowPlug.IsWindowEnabled() != FALSE; }, kSoon));

        sim0.PauseSending(true);
        QTest::qWait(1200);
        sim0.PauseSending(false);
        ExpectOnly(HeardDuring(sim0, 1500ms), {0x1C, 0x1E}, "after a silence of 1.2 s");
        EXPECT_FALSE(ControlReleased(panel));

        sim0.PauseSending(true);
        ASSERT_TRUE(WaitUntil([&] { return ControlReleased(panel); }, kSoon))
            << "the panel kept control of a controller silent for over 2 s";
        EXPECT_TRUE(panel.m_bTelemetryStale);
        EXPECT_FALSE(panel.m_strRpm.IsEmpty()) << "the last values stay, greyed";
        EXPECT_EQ(panel.m_link.modeCmd, 0);
        EXPECT_EQ(panel.m_link.throttleCmd, 0);
        EXPECT_EQ(panel.m_throttleStick.m_nPos, 0);
        EXPECT_FALSE(panel.m_btnStart.IsWindowEnabled());
        EXPECT_FALSE(panel.m_btnTestGlowPlug.IsWindowEnabled())
            << "the tests wait for a fresh report of the engine stopped";
        (void)sim0.TakeCommands();  // what was sent before the panel let go
        ExpectOnly(HeardDuring(sim0, 500ms), {0x10, 0x00}, "while silent");

        sim0.PauseSending(false);
        ASSERT_TRUE(WaitUntil([&] { return !panel.m_bTelemetryStale; }, kSoon));
        WheelNotchesOver(panel.m_throttleStick, 2);
        ExpectOnly(HeardDuring(sim0, 800ms), {0x10, 0x00}, "with telemetry back");
        EXPECT_TRUE(ControlReleased(panel)) << "telemetry coming back is no Enable Ctrl";
        EXPECT_TRUE(
            WaitUntil([&] { return panel.m_btnTestGlowPlug.IsWindowEnabled() != FALSE; }, kSoon))
            << "a fresh report of the engine stopped enables the tests again";

        QTest::mouseClick(panel.m_btnEnableCtrl.GetWidget(), Qt::LeftButton);
        EXPECT_TRUE(Receives(sim0, {0x14, 0x00}));
    });
}

// ---- Stray input in the port list -----------------------------------------------------

// The wheel over the closed port list, turned either way while an engine
// runs: the panel stays on its port and no other controller hears anything.
TEST_F(AnotherController, AWheelOverTheClosedPortListChangesNothing) {
    LiveController sim0(Folder(), "SIM0");
    LiveController sim1(Folder(), "SIM1");
    const std::unique_ptr<DeviceWatch> watch = WatchDevices();
    CTarvexDlg dlg;
    RunPanel(dlg, [&](CTarvexDlg& panel) {
        ASSERT_EQ(panel.m_strPortName.str(), "SIM0");
        ASSERT_TRUE(WaitUntil([&] { return ModeFrames(sim0.TakeCommands()) > 0; }, kSoon));
        StartAtThirty(panel, sim0);
        for (const bool focused : {false, true}) {
            if (focused) {
                panel.m_cbPort.GetWidget()->setFocus();
            }
            for (const int delta : {-120, -120, -120, 120, 120, 120, 120}) {
                Wheel(panel.m_cbPort, delta);
            }
        }
        ExpectOnly(HeardDuring(sim0, 500ms), {0x1C, 0x1E}, "after the wheel over the list");
        EXPECT_EQ(panel.m_strPortName.str(), "SIM0");
        EXPECT_EQ(PortListText(panel), "SIM0");
        EXPECT_FALSE(ControlReleased(panel));
        EXPECT_TRUE(sim1.TakeCommands().empty()) << "the other controller heard the panel";
    });
}

}  // namespace
}  // namespace tarvex::faults
