// Posting and timers from another thread: delivery on the UI thread, in
// order, never after KillTimer returned, and never to a window that is gone.
#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "TestDialog.h"

using namespace tarvex;

namespace tarvex::platform::test {
namespace {

constexpr UINT kUpdate = WM_USER + 1;
// A limit for what a test waits to see, that only a fault reaches however
// busy the machine is.
constexpr int kSoonMs = 10000;

class ThreadDialog : public TestDialog {
  public:
    using TestDialog::TestDialog;
    std::vector<WPARAM> updates;
    int ticks = 0;
    bool allOnUiThread = true;
    std::thread::id uiThread = std::this_thread::get_id();

  protected:
    LRESULT OnUpdate(WPARAM wp, LPARAM) {
        allOnUiThread = allOnUiThread && std::this_thread::get_id() == uiThread;
        updates.push_back(wp);
        return 0;
    }
    void OnTimer(UINT_PTR id) {
        allOnUiThread = allOnUiThread && std::this_thread::get_id() == uiThread;
        ticks += id == 0 ? 1 : 1000;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ThreadDialog, TestDialog)
ON_MESSAGE(kUpdate, &ThreadDialog::OnUpdate)
ON_WM_TIMER()
END_MESSAGE_MAP()

TEST(Posting, MessagesPostedFromAWorkerArriveInOrderOnTheUiThread) {
    const DialogTemplate t = BasicTemplate();
    ThreadDialog dlg(t);
    std::atomic<int> refused{0};
    dlg.running = [&](TestDialog& d) {
        std::thread worker([&] {
            for (WPARAM i = 0; i < 500; ++i) {
                refused += d.PostMessage(kUpdate, i, 0) == FALSE ? 1 : 0;
            }
        });
        worker.join();  // posting never waits for this thread
        d.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(refused.load(), 0);
    ASSERT_EQ(dlg.updates.size(), 500U);
    for (WPARAM i = 0; i < 500; ++i) {
        ASSERT_EQ(dlg.updates[i], i);
    }
    EXPECT_TRUE(dlg.allOnUiThread);
    // The window is gone: posting is refused, nothing crashes.
    EXPECT_EQ(dlg.PostMessage(kUpdate), FALSE);
    EXPECT_EQ(dlg.SetTimer(0, 20), 0U);
}

TEST(Timers, ArmedAndDisarmedFromAWorkerTickOnTheUiThreadOnlyWhileArmed) {
    const DialogTemplate t = BasicTemplate();
    ThreadDialog dlg(t);
    int ticksAtKill = -1;
    int ticksLater = -1;
    std::chrono::steady_clock::duration toThirdTick{};
    BOOL killedUnknown = TRUE;
    dlg.running = [&](TestDialog& base) {
        auto& d = static_cast<ThreadDialog&>(base);
        const auto armed = std::chrono::steady_clock::now();
        std::thread arm([&] { EXPECT_NE(d.SetTimer(0, 20), 0U); });
        arm.join();
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.ticks >= 3; }, kSoonMs))
            << "awaited three ticks, saw " << d.ticks;
        toThirdTick = std::chrono::steady_clock::now() - armed;
        std::atomic<bool> killed{false};
        std::thread disarm([&] {
            EXPECT_EQ(d.KillTimer(0), TRUE);
            killed = true;
        });
        disarm.join();
        ticksAtKill = d.ticks;
        QTest::qWait(100);
        ticksLater = d.ticks;
        killedUnknown = d.KillTimer(5);
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
    EXPECT_GE(ticksAtKill, 3);
    // At the 20 ms period three ticks take 60 ms; a busy machine only makes
    // them later, so a shorter time means a wrong period.
    EXPECT_GE(toThirdTick, std::chrono::milliseconds(40));
    EXPECT_EQ(ticksLater, ticksAtKill);
    EXPECT_EQ(killedUnknown, FALSE);
    EXPECT_TRUE(dlg.allOnUiThread);
}

TEST(Timers, ReArmingChangesThePeriodAndSeveralIdsTickIndependently) {
    const DialogTemplate t = BasicTemplate();
    ThreadDialog dlg(t);
    dlg.running = [&](TestDialog& base) {
        auto& d = static_cast<ThreadDialog&>(base);
        d.SetTimer(0, 1000);
        d.SetTimer(0, 10);  // replaces the first arming
        d.SetTimer(3, 10);
        // Counted against each other, so that a busy machine, which delays
        // both alike, changes nothing: id 0 keeps up with id 3.
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.ticks / 1000 >= 30; }, kSoonMs))
            << "awaited thirty ticks of id 3";
        d.KillTimer(0);
        d.KillTimer(3);
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
    EXPECT_GE(dlg.ticks % 1000, 10);  // id 0, at 10 ms and not 1000
    EXPECT_GE(dlg.ticks / 1000, 30);  // id 3
}

TEST(Timers, RefusesTimerProcedures) {
    const DialogTemplate t = BasicTemplate();
    ThreadDialog dlg(t);
    int procedure = 0;
    dlg.running = [&](TestDialog& d) {
        EXPECT_EQ(d.SetTimer(1, 10, &procedure), 0U);
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
}

}  // namespace
}  // namespace tarvex::platform::test
