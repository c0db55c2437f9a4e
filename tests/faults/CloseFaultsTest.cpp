// Closing the panel in every state of the link: no port at all, a chosen
// port that keeps failing to open (the worker pausing 200 ms with the port
// lock held), and a port being polled. DoModal returns promptly and nothing
// reaches the line after it has returned.
//
// And closing it while the engine runs: a stray Esc or Enter does not end the
// panel, and the close box and the system menu's Close ask first.
#include <sys/stat.h>
#include <unistd.h>

#include <QPushButton>
#include <algorithm>
#include <cstdio>

#include "platform/ui/qt/NativeWindow.h"
#include "tests/support/PanelHarness.h"

using namespace tarvex;

namespace tarvex::faults {
using namespace tarvex::test;
namespace {

// A bound that proves the close does not hang; the figure is printed.
constexpr auto kPromptly = 1000ms;
// A limit for what the test waits to see, that only a fault reaches however
// busy the machine is.
constexpr auto kSoon = 10000ms;

enum class LinkState { NoPort, OpenFailing, Polling };
enum class CloseBy { Escape, CloseBox };

struct CloseCase {
    const char* name;
    LinkState state;
    CloseBy by;
};

class ClosingInEveryLinkState : public PanelFaultTest,
                                public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingInEveryLinkState, DoModalReturnsPromptlyAndNothingIsSentAfterwards) {
    const CloseCase& c = GetParam();
    std::unique_ptr<LiveController> controller;
    if (c.state == LinkState::Polling) {
        controller = std::make_unique<LiveController>(Folder(), "SIM0");
    }
    std::unique_ptr<BusyPort> busy;
    if (c.state == LinkState::OpenFailing) {
        // A line held by another program: listed, chosen, never opened.
        busy = std::make_unique<BusyPort>(Folder(), "BAD0");
        ASSERT_TRUE(busy->Held());
    }

    CTarvexDlg dlg;
    Clock::time_point asked{};
    const INT_PTR result = RunPanel(dlg, [&](CTarvexDlg& panel) {
        switch (c.state) {
            case LinkState::NoPort:
                EXPECT_EQ(panel.m_cbPort.GetCount(), static_cast<int>(SystemPortsSorted().size()));
                QTest::qWait(250);
                break;
            case LinkState::OpenFailing:
                EXPECT_EQ(panel.m_strPortName.str(), "BAD0");
                // Somewhere in the retries; most of the time the worker is
                // in its pause, holding the lock.
                QTest::qWait(330);
                EXPECT_FALSE(panel.m_hPort.IsOpen());
                break;
            case LinkState::Polling:
                ASSERT_TRUE(WaitUntil([&] { return !controller->TakeCommands().empty(); }, kSoon))
                    << "awaited the first command frame";
                break;
        }
        asked = Clock::now();
        if (c.by == CloseBy::Escape) {
            QTest::keyClick(panel.GetWidget(), Qt::Key_Escape);
        } else {
            panel.GetWidget()->close();  // the window manager's close box
        }
    });
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
    std::printf("[ figures  ] %s: DoModal returned %lld ms after the close\n", c.name,
                static_cast<long long>(took.count()));
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_LT(took, kPromptly);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(dlg.m_worker.Joinable()) << "the link worker outlived the window";

    if (controller) {
        // What was on its way when DoModal returned arrives first; after
        // that the line stays silent: no tick, no worker.
        ASSERT_TRUE(TakeUntilGap([&] { return controller->TakeCommands().size(); }))
            << "frames kept coming after the close";
        std::this_thread::sleep_for(400ms);
        EXPECT_EQ(controller->TakeCommands().size(), 0U) << "frames were sent after the close";
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, ClosingInEveryLinkState,
    ::testing::Values(CloseCase{"no_port_escape", LinkState::NoPort, CloseBy::Escape},
                      CloseCase{"no_port_close_box", LinkState::NoPort, CloseBy::CloseBox},
                      CloseCase{"open_failing_escape", LinkState::OpenFailing, CloseBy::Escape},
                      CloseCase{"open_failing_close_box", LinkState::OpenFailing,
                                CloseBy::CloseBox},
                      CloseCase{"polling_escape", LinkState::Polling, CloseBy::Escape},
                      CloseCase{"polling_close_box", LinkState::Polling, CloseBy::CloseBox}),
    CaseName());

// ---- Closing while the engine runs ------------------------------------------------

constexpr std::uint8_t kRunning = 11;

std::size_t ModeFramesIn(const std::vector<ecusim::Command>& commands) {
    return static_cast<std::size_t>(
        std::count_if(commands.begin(), commands.end(),
                      [](const ecusim::Command& c) { return (c.code & 0xF0) == 0x10; }));
}

// Mode frames that reach `controller` from now on, counted until there are
// at least `count` or kSoon passes: the transmit tick goes on.
std::size_t ModeFramesArriving(LiveController& controller, std::size_t count) {
    (void)controller.TakeCommands();
    std::size_t seen = 0;
    [[maybe_unused]] const bool enough = WaitUntil(
        [&] {
            seen += ModeFramesIn(controller.TakeCommands());
            return seen >= count;
        },
        kSoon);
    return seen;
}

// What the operator met while the close question was open.
struct QuestionSeen {
    bool shown = false;
    std::string caption;
    std::string text;
    std::vector<std::string> buttons;
    std::string focused;
    std::size_t framesWhileOpen = 0;
};

std::string NativeText(QWidget* widget) {
    const platform::NativeWindow* window = platform::NativeWindow::FromWidget(widget);
    return window != nullptr ? window->Text() : std::string();
}

// Once the question shows: looks at it, lets the controller count the frames
// that keep coming for a while, runs `whileOpen` (what else happens while
// the operator reads it), then answers with a click on `answer`.
void AnswerTheQuestion(CTarvexDlg& panel, LiveController& controller, const char* answer,
                       QuestionSeen& seen, std::function<void()> whileOpen = {}) {
    QTimer::singleShot(0, [&panel, &controller, answer, &seen, whileOpen] {
        QWidget* box = nullptr;
        ASSERT_TRUE(WaitUntil(
            [&] {
                QWidget* modal = QApplication::activeModalWidget();
                box = modal != nullptr && modal != panel.GetWidget() ? modal : nullptr;
                return box != nullptr && box->isVisible();
            },
            2000ms))
            << "no question was shown";
        seen.shown = true;
        seen.caption = box->windowTitle().toStdString();
        QPushButton* chosen = nullptr;
        for (QWidget* child : box->findChildren<QWidget*>()) {
            if (auto* button = qobject_cast<QPushButton*>(child)) {
                seen.buttons.push_back(button->text().toStdString());
                if (button->text() == QString::fromLatin1(answer)) {
                    chosen = button;
                }
            } else if (!NativeText(child).empty()) {
                seen.text = NativeText(child);
            }
        }
        if (QWidget* focus = box->focusWidget()) {
            seen.focused = NativeText(focus);
        }
        seen.framesWhileOpen = ModeFramesArriving(controller, 5);
        if (whileOpen) {
            whileOpen();
        }
        ASSERT_NE(chosen, nullptr) << "no button " << answer;
        QTest::mouseClick(chosen, Qt::LeftButton);
    });
}

// The controller reports a state and the panel has shown it.
void EngineReports(CTarvexDlg& panel, LiveController& controller, std::uint8_t state) {
    controller.ReportEngineState(state);
    ASSERT_TRUE(WaitUntil([&] { return panel.m_link.engineState == state; }, kSoon))
        << "awaited engine state " << int{state} << ", the panel shows "
        << panel.m_link.engineState.load();
}

enum class Asks { No, AnsweredNo, AnsweredYes };

struct RunningCloseCase {
    const char* name;
    std::function<void(CTarvexDlg&)> act;
    Asks asks;
};

class ClosingWhileTheEngineRuns : public PanelFaultTest,
                                  public ::testing::WithParamInterface<RunningCloseCase> {};

TEST_P(ClosingWhileTheEngineRuns, NeedsAClearYesAndTheLinkGoesOnUntilThen) {
    const RunningCloseCase& c = GetParam();
    LiveController controller(Folder(), "SIM0");
    CTarvexDlg dlg;
    QuestionSeen seen;
    bool openAfterwards = false;
    std::size_t framesAfterwards = 0;
    const INT_PTR result = RunPanel(dlg, [&](CTarvexDlg& panel) {
        ASSERT_TRUE(WaitUntil([&] { return ModeFramesIn(controller.TakeCommands()) > 0; }, kSoon))
            << "awaited the first mode frame";
        EngineReports(panel, controller, kRunning);
        if (c.asks != Asks::No) {
            AnswerTheQuestion(panel, controller, c.asks == Asks::AnsweredYes ? "Yes" : "No", seen);
        }
        c.act(panel);
        const auto open = [&] {
            return panel.GetSafeHwnd() != nullptr && panel.GetWidget()->isVisible();
        };
        if (c.asks == Asks::AnsweredYes) {
            [[maybe_unused]] const bool ended = WaitUntil([&] { return !open(); }, kSoon);
        } else {
            QTest::qWait(100);  // time for a wrong end to show
        }
        openAfterwards = open();
        if (!openAfterwards) {
            return;
        }
        framesAfterwards = ModeFramesArriving(controller, 5);
        // Stopped, the panel ends as before (the harness closes it).
        EngineReports(panel, controller, 0);
    });
    EXPECT_EQ(seen.shown, c.asks != Asks::No) << c.name;
    if (seen.shown) {
        EXPECT_EQ(seen.caption, "Tarvex");
        EXPECT_EQ(seen.text, "The engine is not stopped. Close Tarvex anyway?");
        EXPECT_EQ(seen.buttons, (std::vector<std::string>{"Yes", "No"}));
        EXPECT_EQ(seen.focused, "&No") << "No must be the default";
        EXPECT_GE(seen.framesWhileOpen, 5U)
            << "the transmit tick stopped while the question was open";
    }
    if (c.asks == Asks::AnsweredYes) {
        EXPECT_FALSE(openAfterwards) << c.name;
        EXPECT_EQ(result, IDCANCEL);
    } else {
        EXPECT_TRUE(openAfterwards) << c.name << " ended the panel while the engine ran";
        EXPECT_GE(framesAfterwards, 5U) << "the link stopped after " << c.name;
    }
    EXPECT_FALSE(dlg.m_worker.Joinable());
}

QWidget* Readout(CTarvexDlg& panel) {
    QWidget* readout = panel.GetDlgItem(IDC_ENGINE_STATUS)->GetWidget();
    readout->setFocus();
    return readout;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ClosingWhileTheEngineRuns,
    ::testing::Values(
        RunningCloseCase{"Esc", [](CTarvexDlg& p) { QTest::keyClick(Readout(p), Qt::Key_Escape); },
                         Asks::No},
        RunningCloseCase{"Enter_on_a_readout",
                         [](CTarvexDlg& p) { QTest::keyClick(Readout(p), Qt::Key_Return); },
                         Asks::No},
        RunningCloseCase{"close_box_then_No", [](CTarvexDlg& p) { p.GetWidget()->close(); },
                         Asks::AnsweredNo},
        RunningCloseCase{"close_box_then_Yes", [](CTarvexDlg& p) { p.GetWidget()->close(); },
                         Asks::AnsweredYes},
        RunningCloseCase{"system_menu_Close_then_No",
                         [](CTarvexDlg& p) { p.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); },
                         Asks::AnsweredNo},
        RunningCloseCase{"system_menu_Close_then_Yes",
                         [](CTarvexDlg& p) { p.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); },
                         Asks::AnsweredYes}),
    CaseName());

// Leaving the port of a running engine asks as closing does. Keyboard moves
// in the closed list go through the same question; No keeps the panel on its
// port, still sending, with the list showing that port. A port added while
// the question is open is listed, and the list still shows the port the
// answer leaves the panel on.
struct PortChangeCase {
    const char* name;
    Qt::Key key;
    bool yes;
    bool portAddedWhileAsking = false;
};

class ChangingThePortWhileTheEngineRuns : public PanelFaultTest,
                                          public ::testing::WithParamInterface<PortChangeCase> {};

TEST_P(ChangingThePortWhileTheEngineRuns, NeedsAClearYes) {
    const PortChangeCase& c = GetParam();
    LiveController sim0(Folder(), "SIM0");
    LiveController sim1(Folder(), "SIM1");
    CTarvexDlg dlg;
    QuestionSeen seen;
    RunPanel(dlg, [&](CTarvexDlg& panel) {
        ASSERT_EQ(panel.m_strPortName.str(), "SIM0");
        ASSERT_TRUE(WaitUntil([&] { return ModeFramesIn(sim0.TakeCommands()) > 0; }, kSoon));
        EngineReports(panel, sim0, kRunning);
        std::unique_ptr<LiveController> added;
        AnswerTheQuestion(panel, sim0, c.yes ? "Yes" : "No", seen, [&] {
            if (c.portAddedWhileAsking) {
                added = std::make_unique<LiveController>(Folder(), "SIM2");
                panel.SendMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
                EXPECT_TRUE(WaitForPortList(panel)) << "the list was not read";
            }
        });
        QWidget* list = panel.m_cbPort.GetWidget();
        list->setFocus();
        QTest::keyClick(list, c.key);
        ASSERT_TRUE(WaitUntil(
            [&] { return seen.shown && QApplication::activeModalWidget() == panel.GetWidget(); },
            kSoon))
            << "the question was not answered";
        const std::string wanted = c.yes ? "SIM1" : "SIM0";
        EXPECT_TRUE(WaitUntil([&] { return panel.m_strPortName.str() == wanted; }, kSoon));
        EXPECT_EQ(PortListText(panel), wanted);
        if (c.portAddedWhileAsking) {
            const std::vector<std::string> entries = PortEntries(panel);
            EXPECT_NE(std::find(entries.begin(), entries.end(), "SIM2"), entries.end())
                << "the port added while the question was open is not listed";
        }
        LiveController& kept = c.yes ? sim1 : sim0;
        LiveController& left = c.yes ? sim0 : sim1;
        EXPECT_GE(ModeFramesArriving(kept, 5), 5U) << wanted << " does not hear the panel";
        (void)left.TakeCommands();
        QTest::qWait(300);
        EXPECT_EQ(ModeFramesIn(left.TakeCommands()), 0U) << "the port left still hears the panel";
        // Stopped, the panel ends as before (the harness closes it).
        EngineReports(panel, kept, 0);
    });
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, "Tarvex");
    EXPECT_EQ(seen.text, "The engine is not stopped. Change the port anyway?");
    EXPECT_EQ(seen.buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(seen.focused, "&No") << "No must be the default";
    EXPECT_GE(seen.framesWhileOpen, 5U) << "the transmit tick stopped while the question was open";
}

INSTANTIATE_TEST_SUITE_P(
    Moves, ChangingThePortWhileTheEngineRuns,
    ::testing::Values(PortChangeCase{"Down_then_No", Qt::Key_Down, false},
                      PortChangeCase{"Down_then_Yes", Qt::Key_Down, true},
                      PortChangeCase{"End_then_No", Qt::Key_End, false},
                      PortChangeCase{"Down_a_port_added_then_Yes", Qt::Key_Down, true, true},
                      PortChangeCase{"Down_a_port_added_then_No", Qt::Key_Down, false, true}),
    CaseName());

// The other side of the rule: with the engine stopped, or with no port open
// (whatever the last report said), Esc, Enter and the close box end the
// panel at once, without a question.
struct FreeEndingCase {
    const char* name;
    bool portOpen;
    std::function<void(CTarvexDlg&)> act;
    INT_PTR result;
};

TEST_F(PanelFaultTest, WithTheEngineStoppedOrNoPortOpenThePanelEndsAtOnce) {
    const FreeEndingCase cases[] = {
        {"Esc, engine stopped", true,
         [](CTarvexDlg& p) { QTest::keyClick(Readout(p), Qt::Key_Escape); }, IDCANCEL},
        {"Enter, engine stopped", true,
         [](CTarvexDlg& p) { QTest::keyClick(Readout(p), Qt::Key_Return); }, IDOK},
        {"close box, engine stopped", true, [](CTarvexDlg& p) { p.GetWidget()->close(); },
         IDCANCEL},
        {"Esc, running when the port went", false,
         [](CTarvexDlg& p) { QTest::keyClick(Readout(p), Qt::Key_Escape); }, IDCANCEL},
        {"close box, running when the port went", false,
         [](CTarvexDlg& p) { p.GetWidget()->close(); }, IDCANCEL},
    };
    for (const FreeEndingCase& c : cases) {
        auto controller = std::make_unique<LiveController>(Folder(), "SIM0");
        CTarvexDlg dlg;
        Clock::time_point asked{};
        const INT_PTR result = RunPanel(dlg, [&](CTarvexDlg& panel) {
            ASSERT_TRUE(
                WaitUntil([&] { return ModeFramesIn(controller->TakeCommands()) > 0; }, kSoon))
                << "awaited the first mode frame";
            if (!c.portOpen) {
                EngineReports(panel, *controller, kRunning);
                controller->HangUp();
                ASSERT_TRUE(WaitUntil([&] { return !panel.m_hPort.IsOpen(); }, kSoon))
                    << "awaited the port's close after the hang-up";
                ASSERT_EQ(panel.m_link.engineState, kRunning);
            }
            asked = Clock::now();
            c.act(panel);
            EXPECT_FALSE(panel.GetWidget()->isVisible()) << c.name << ": the panel did not end";
        });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_LT(Clock::now() - asked, kPromptly) << c.name;
    }
}

}  // namespace
}  // namespace tarvex::faults
