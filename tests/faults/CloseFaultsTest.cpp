// Closing the panel in every state of the link: no port at all, a chosen
// port that keeps failing to open (the worker pausing 200 ms with the port
// lock held), and a port being polled. DoModal returns promptly and nothing
// reaches the line after it has returned.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "tests/faults/PanelHarness.h"

namespace faults {
namespace {

// A bound that proves the close does not hang; the figure is printed.
constexpr auto kPromptly = 1000ms;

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
                ASSERT_TRUE(WaitUntil([&] { return !controller->TakeCommands().empty(); }, 5000ms));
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
        // What was on its way when DoModal returned arrives at once; after
        // that the line stays silent: no tick, no worker.
        std::this_thread::sleep_for(30ms);
        (void)controller->TakeCommands();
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
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace faults
