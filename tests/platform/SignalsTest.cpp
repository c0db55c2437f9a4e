// A request to end from outside (SIGINT, SIGTERM, SIGHUP) ends the running
// dialogs as a Cancel does, with no question asked: each DoModal returns
// and destroys its window, the innermost first, and the process lives on to
// do its cleaning up.
#include <gtest/gtest.h>

#include <signal.h>

#include <QMessageBox>
#include <QTimer>

#include "TestDialog.h"
#include "platform/ui/qt/TerminationSignals.h"

using namespace tarvex;

namespace tarvex::platform::test {
namespace {

struct SignalCase {
    int signal;
    const char* name;
};

constexpr SignalCase kSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

TEST(TerminationSignals, EndNestedDialogsInnermostFirstAsACancelWithoutAsking) {
    for (const SignalCase& c : kSignals) {
        TerminationSignals termination(EndProgramOnSignal);
        ASSERT_TRUE(termination.Active());
        const DialogTemplate t = BasicTemplate();
        TestDialog outer(t);
        TestDialog inner(t);
        INT_PTR innerResult = 0;
        bool outerStillRunningAfterInner = false;
        inner.running = [&](TestDialog&) { ::raise(c.signal); };
        outer.running = [&](TestDialog& d) {
            innerResult = inner.DoModal();
            outerStillRunningAfterInner = d.m_hWnd != nullptr;
        };
        EXPECT_EQ(outer.DoModal(), IDCANCEL) << c.name;
        EXPECT_EQ(innerResult, IDCANCEL) << c.name;
        EXPECT_TRUE(outerStillRunningAfterInner) << c.name;
        for (const TestDialog* d : {&outer, &inner}) {
            EXPECT_EQ(d->Count(WM_DESTROY), 1) << c.name;
            // Neither the Cancel command nor a close request was sent: a
            // dialog that asks before closing is not asked here.
            EXPECT_EQ(d->Count(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED)), 0) << c.name;
            EXPECT_EQ(d->Count(WM_CLOSE), 0) << c.name;
        }
    }
}

TEST(TerminationSignals, EndAToolkitMessageBoxAndTheDialogAroundIt) {
    TerminationSignals termination(EndProgramOnSignal);
    const DialogTemplate t = BasicTemplate();
    TestDialog dlg(t);
    int boxResult = -1;
    dlg.running = [&](TestDialog& d) {
        QTimer::singleShot(50, [] { ::raise(SIGTERM); });
        boxResult = QMessageBox::question(d.GetWidget(), "Question", "Close anyway?",
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_NE(boxResult, QMessageBox::Yes);
    EXPECT_EQ(dlg.Count(WM_DESTROY), 1);
}

TEST(TerminationSignals, AnIgnoredSignalStaysIgnoredAndDispositionsComeBack) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
    {
        TerminationSignals termination(EndProgramOnSignal);
        const DialogTemplate t = BasicTemplate();
        TestDialog dlg(t);
        dlg.running = [](TestDialog& d) {
            ::raise(SIGHUP);  // as under nohup: no effect
            QTimer::singleShot(200, [&d] { d.EndDialog(5); });
        };
        EXPECT_EQ(dlg.DoModal(), 5);
        struct sigaction now {};
        ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
        EXPECT_NE(now.sa_handler, SIG_DFL);
    }
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGHUP, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
    ASSERT_EQ(::sigaction(SIGHUP, &before, nullptr), 0);
}

}  // namespace
}  // namespace tarvex::platform::test
