// Mouse and focus through a subclassed control: press, move, release in
// client coordinates, the leave notice on request, the signed wheel delta,
// focus loss, and what a disabled control receives.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include "TestDialog.h"

namespace platform::test {
namespace {

class Tracker : public CWnd {
public:
    std::vector<std::string> events;
    bool passOn = false;

protected:
    void OnLButtonDown(UINT flags, CPoint p) {
        Log("down", flags, p);
        SetFocus();
        if (passOn) {
            Default();
        }
    }
    void OnLButtonUp(UINT flags, CPoint p) { Log("up", flags, p); }
    void OnMouseMove(UINT flags, CPoint p) {
        Log("move", flags, p);
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, HOVER_DEFAULT};
        _TrackMouseEvent(&tme);
    }
    LRESULT OnMouseLeave(WPARAM, LPARAM) {
        events.emplace_back("leave");
        return 1;
    }
    BOOL OnMouseWheel(UINT, short delta, CPoint) {
        events.push_back("wheel " + std::to_string(delta));
        return static_cast<BOOL>(Default());
    }
    void OnKillFocus(CWnd* next) {
        Default();
        events.emplace_back(next != nullptr ? "killfocus to other" : "killfocus");
    }
    void Log(const char* what, UINT flags, CPoint p) {
        events.push_back(std::string(what) + " " + std::to_string(p.x) + "," + std::to_string(p.y) +
                         ((flags & MK_LBUTTON) != 0 ? " L" : ""));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Tracker, CWnd)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_MOUSELEAVE, &Tracker::OnMouseLeave)
    ON_WM_MOUSEWHEEL()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

DialogTemplate MouseTemplate(DWORD extraStyle) {
    DialogTemplate t = BasicTemplate();
    t.items = {
        Item("Static", "", 1008, 100, 7, 53, 100, SS_NOTIFY | SS_BLACKFRAME | extraStyle),
        Item("Edit", "", 1011, 7, 7, 60, 12, WS_BORDER | WS_TABSTOP),
    };
    return t;
}

void Wheel(QWidget* w, int delta) {
    const QPoint at(5, 5);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

TEST(Mouse, PressMoveReleaseLeaveWheelAndFocusReachTheSubclass) {
    const DialogTemplate t = MouseTemplate(0);
    TestDialog dlg(t);
    Tracker stick;
    dlg.exchange = [&](CDataExchange* dx) { DDX_Control(dx, 1008, stick); };
    dlg.running = [&](TestDialog& d) {
        d.GetWidget()->activateWindow();
        QTest::qWait(20);
        QWidget* w = stick.GetWidget();
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(10, 80));
        QTest::mouseMove(w, QPoint(10, 20));
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(10, 20));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
        QApplication::sendEvent(w, &leave);  // no second notice without a new request
        Wheel(w, 120);
        Wheel(w, -1);
        d.GetDlgItem(1011)->SetFocus();
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
    const std::vector<std::string> expected = {
        "down 10,80 L", "move 10,20 L", "up 10,20", "leave", "wheel 120", "wheel -1",
        "killfocus to other"};
    EXPECT_EQ(stick.events, expected);
    // The subclass kept the press to itself: no click notice reached the dialog.
    EXPECT_EQ(dlg.Count(WM_COMMAND, MAKEWPARAM(1008, STN_CLICKED)), 0);
}

TEST(Mouse, DefaultProcessingOfAPressGivesTheControlsOwnClickNotice) {
    const DialogTemplate t = MouseTemplate(0);
    TestDialog dlg(t);
    Tracker stick;
    stick.passOn = true;
    dlg.exchange = [&](CDataExchange* dx) { DDX_Control(dx, 1008, stick); };
    dlg.running = [&](TestDialog& d) {
        QTest::mouseClick(stick.GetWidget(), Qt::LeftButton, {}, QPoint(3, 3));
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
    EXPECT_EQ(dlg.Count(WM_COMMAND, MAKEWPARAM(1008, STN_CLICKED)), 1);
}

TEST(Mouse, DisabledControlGetsNoButtonsButStillTheWheel) {
    const DialogTemplate t = MouseTemplate(WS_DISABLED);
    TestDialog dlg(t);
    Tracker stick;
    dlg.exchange = [&](CDataExchange* dx) { DDX_Control(dx, 1008, stick); };
    dlg.running = [&](TestDialog& d) {
        QWidget* w = stick.GetWidget();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(10, 10));
        Wheel(w, 120);
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
    EXPECT_EQ(stick.events, std::vector<std::string>{"wheel 120"});
    EXPECT_EQ(dlg.Count(WM_COMMAND, MAKEWPARAM(1008, STN_CLICKED)), 0);
}

TEST(Cursor, ConfinementNeedsX11AndReleaseAlwaysSucceeds) {
    const RECT r{0, 0, 10, 10};
    // The tests run on the offscreen platform, which has no pointer to confine.
    EXPECT_EQ(ClipCursor(&r), FALSE);
    EXPECT_EQ(ClipCursor(nullptr), TRUE);
}

}  // namespace
}  // namespace platform::test
