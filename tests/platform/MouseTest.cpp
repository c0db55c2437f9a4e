// Mouse and focus through a subclassed control: press, move, release in
// client coordinates, the leave notice on request, the signed wheel delta,
// focus loss; and a disabled control, which gets no mouse or keyboard input
// at all while messages sent to it still arrive.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <functional>

#include "TestDialog.h"

using namespace tarvex;

namespace tarvex::platform::test {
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
    void OnLButtonDblClk(UINT flags, CPoint p) { Log("double", flags, p); }
    void OnRButtonDown(UINT flags, CPoint p) { Log("right down", flags, p); }
    void OnRButtonUp(UINT flags, CPoint p) { Log("right up", flags, p); }
    LRESULT OnContextMenu(WPARAM, LPARAM) {
        events.emplace_back("context menu");
        return 0;
    }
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
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_MESSAGE(WM_CONTEXTMENU, &Tracker::OnContextMenu)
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
        "down 10,80 L", "move 10,20 L", "up 10,20",          "leave",
        "wheel 120",    "wheel -1",     "killfocus to other"};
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

// Every kind of mouse input the operator can give a control.
struct MouseInput {
    const char* name;
    std::function<void(QWidget*)> give;
};

const std::vector<MouseInput>& MouseInputs() {
    static const std::vector<MouseInput> inputs = {
        {"left click",
         [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(10, 10)); }},
        {"double click",
         [](QWidget* w) { QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(10, 10)); }},
        {"right click",
         [](QWidget* w) { QTest::mouseClick(w, Qt::RightButton, {}, QPoint(10, 10)); }},
        {"move", [](QWidget* w) { QTest::mouseMove(w, QPoint(12, 30)); }},
        {"wheel up", [](QWidget* w) { Wheel(w, 120); }},
        {"wheel down", [](QWidget* w) { Wheel(w, -120); }},
    };
    return inputs;
}

// The same input on an enabled control and on a disabled one: the enabled
// one hears of it (so the input is real), the disabled one does not.
TEST(Mouse, ADisabledControlGetsNoMouseInputOfAnyKind) {
    for (const bool disabled : {false, true}) {
        for (const MouseInput& input : MouseInputs()) {
            DialogTemplate t = MouseTemplate(disabled ? WS_DISABLED : 0);
            t.style &= ~WS_SYSMENU;  // a right click on the dialog opens no menu
            TestDialog dlg(t);
            Tracker stick;
            dlg.exchange = [&](CDataExchange* dx) { DDX_Control(dx, 1008, stick); };
            dlg.running = [&](TestDialog& d) {
                input.give(stick.GetWidget());
                d.EndDialog(IDOK);
            };
            EXPECT_EQ(dlg.DoModal(), IDOK) << input.name;
            if (disabled) {
                EXPECT_TRUE(stick.events.empty())
                    << input.name << " reached the disabled control: " << stick.events.front();
                EXPECT_EQ(dlg.Count(WM_COMMAND, MAKEWPARAM(1008, STN_CLICKED)), 0) << input.name;
            } else {
                EXPECT_FALSE(stick.events.empty()) << input.name << " never reached the control";
            }
        }
    }
}

// Messages sent to a disabled window are not input: they still arrive.
TEST(Mouse, MessagesSentToADisabledControlStillArrive) {
    const DialogTemplate t = MouseTemplate(WS_DISABLED);
    TestDialog dlg(t);
    Tracker stick;
    dlg.exchange = [&](CDataExchange* dx) { DDX_Control(dx, 1008, stick); };
    dlg.running = [&](TestDialog& d) {
        stick.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
        stick.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 6));
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
    EXPECT_EQ(stick.events, (std::vector<std::string>{"wheel 120", "down 4,6 L"}));
}

// Keys never reach a disabled control: Esc given to it does not end the
// dialog, while Esc on an enabled edit does.
TEST(Keyboard, ADisabledControlGetsNoKeys) {
    for (const bool disabled : {true, false}) {
        DialogTemplate t = MouseTemplate(0);
        t.items[1].style |= disabled ? WS_DISABLED : 0;
        TestDialog dlg(t);
        bool openAfterwards = false;
        dlg.running = [&](TestDialog& d) {
            QTest::keyClick(d.GetDlgItem(1011)->GetWidget(), Qt::Key_Escape);
            openAfterwards = d.m_hWnd != nullptr && d.GetWidget()->isVisible();
            if (openAfterwards) {
                d.EndDialog(IDOK);
            }
        };
        const INT_PTR result = dlg.DoModal();
        EXPECT_EQ(openAfterwards, disabled) << (disabled ? "disabled" : "enabled");
        EXPECT_EQ(result, disabled ? IDOK : IDCANCEL);
    }
}

// Tab moves the focus past a disabled control to the next tab stop.
TEST(Keyboard, TabSkipsADisabledControl) {
    struct Case {
        DWORD middleStyle;
        int focusAfterTab;
    };
    for (const Case& c : {Case{0, 1012}, Case{WS_DISABLED, 1013}}) {
        DialogTemplate t = BasicTemplate();
        t.items = {
            Item("Edit", "", 1011, 7, 7, 60, 12, WS_BORDER | WS_TABSTOP),
            Item("Edit", "", 1012, 7, 27, 60, 12, WS_BORDER | WS_TABSTOP | c.middleStyle),
            Item("Edit", "", 1013, 7, 47, 60, 12, WS_BORDER | WS_TABSTOP),
        };
        TestDialog dlg(t);
        int focused = 0;
        dlg.running = [&](TestDialog& d) {
            d.GetWidget()->activateWindow();
            QTest::qWait(20);
            d.GetDlgItem(1011)->SetFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            CWnd* now = CWnd::GetFocus();
            focused = now != nullptr ? now->GetDlgCtrlID() : 0;
            d.EndDialog(IDOK);
        };
        dlg.DoModal();
        EXPECT_EQ(focused, c.focusAfterTab);
    }
}

TEST(Cursor, ConfinementNeedsX11AndReleaseAlwaysSucceeds) {
    const RECT r{0, 0, 10, 10};
    // The tests run on the offscreen platform, which has no pointer to confine.
    EXPECT_EQ(ClipCursor(&r), FALSE);
    EXPECT_EQ(ClipCursor(nullptr), TRUE);
}

}  // namespace
}  // namespace tarvex::platform::test
