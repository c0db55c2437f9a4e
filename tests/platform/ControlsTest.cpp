// The standard controls: what they notify, and when they keep quiet.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include "TestDialog.h"
#include "platform/ui/UpDownSteps.h"
#include "tests/support/ComboPick.h"

using namespace tarvex;

namespace tarvex::platform::test {
namespace {

DialogTemplate ControlsTemplate() {
    DialogTemplate t = BasicTemplate();
    t.items = {
        Item("ComboBox", "", 1000, 7, 9, 54, 38, CBS_DROPDOWNLIST | WS_TABSTOP),
        Item("msctls_updown32", "", 1030, 100, 10, 8, 14, UDS_ARROWKEYS),
        Item("Static", "", 1005, 7, 40, 30, 20, SS_NOTIFY | SS_BLACKFRAME),
        Item("Static", "", 1006, 40, 40, 30, 20, SS_NOTIFY | SS_BLACKFRAME | WS_DISABLED),
        Item("Button", "&Go", 1024, 62, 60, 48, 14, BS_PUSHBUTTON | WS_TABSTOP),
    };
    return t;
}

int SelChanges(const TestDialog& d) {
    return d.Count(WM_COMMAND, MAKEWPARAM(1000, CBN_SELCHANGE));
}

TEST(ComboBox, ProgramSelectionsAreSilentOperatorChoicesNotify) {
    const DialogTemplate t = ControlsTemplate();
    TestDialog dlg(t);
    CComboBox box;
    dlg.exchange = [&](CDataExchange* dx) { DDX_Control(dx, 1000, box); };
    dlg.running = [&](TestDialog& d) {
        EXPECT_EQ(box.InsertString(0, "COM2"), 0);
        EXPECT_EQ(box.InsertString(1, "COM3"), 1);
        EXPECT_EQ(box.AddString("COM7"), 2);
        EXPECT_EQ(box.InsertString(9, "nowhere"), CB_ERR);
        EXPECT_EQ(box.GetCount(), 3);
        EXPECT_EQ(box.GetCurSel(), CB_ERR);
        CString text;
        box.GetWindowText(text);
        EXPECT_TRUE(text.IsEmpty());

        EXPECT_EQ(box.SetCurSel(1), 1);
        box.GetWindowText(text);
        EXPECT_EQ(text.str(), "COM3");
        EXPECT_EQ(box.SetCurSel(5), CB_ERR);
        EXPECT_EQ(box.GetCurSel(), CB_ERR);
        box.SetCurSel(0);
        EXPECT_EQ(SelChanges(d), 0);

        // The operator moves the choice with the keyboard.
        QWidget* w = box.GetWidget();
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Down);
        EXPECT_EQ(box.GetCurSel(), 1);
        EXPECT_EQ(SelChanges(d), 1);
        QTest::keyClick(w, Qt::Key_Down);
        EXPECT_EQ(SelChanges(d), 2);
        QTest::keyClick(w, Qt::Key_Down);  // already last: no change, no notice
        EXPECT_EQ(SelChanges(d), 2);

        CString entry;
        EXPECT_EQ(box.GetLBText(2, entry), 4);
        EXPECT_EQ(entry.str(), "COM7");
        EXPECT_EQ(box.GetLBText(3, entry), CB_ERR);
        box.ResetContent();
        EXPECT_EQ(box.GetCount(), 0);
        EXPECT_EQ(box.GetCurSel(), CB_ERR);
        EXPECT_EQ(SelChanges(d), 2);
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
}

// The operator's pick is reported every time, also when the entry picked is
// the one already shown: an owner that relies on the notice to take the
// choice must never miss one.
TEST(ComboBox, EveryPickWithTheMouseNotifiesTheEntryAlreadyShownIncluded) {
    const DialogTemplate t = ControlsTemplate();
    TestDialog dlg(t);
    CComboBox box;
    dlg.exchange = [&](CDataExchange* dx) { DDX_Control(dx, 1000, box); };
    std::vector<int> picked;
    dlg.running = [&](TestDialog& d) {
        for (const char* entry : {"20Hz", "50Hz", "100Hz"}) {
            box.AddString(entry);
        }
        box.SetCurSel(0);
        auto* widget = qobject_cast<QComboBox*>(box.GetWidget());
        for (const int index : {2, 2, 0, 0}) {
            ASSERT_TRUE(tarvex::test::PickWithTheMouse(*widget, index)) << index;
            picked.push_back(box.GetCurSel());
        }
        // A program selection in between still keeps quiet, and the pick of
        // the entry it selected is reported.
        box.SetCurSel(1);
        ASSERT_TRUE(tarvex::test::PickWithTheMouse(*widget, 1));
        picked.push_back(box.GetCurSel());
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
    EXPECT_EQ(picked, (std::vector<int>{2, 2, 0, 0, 1}));
    EXPECT_EQ(SelChanges(dlg), 5);
}

// The notices of the list's id, in the order they came.
std::vector<WORD> ListNotices(const TestDialog& d) {
    std::vector<WORD> codes;
    for (const Received& r : d.received) {
        if (r.message == WM_COMMAND && LOWORD(r.wParam) == 1000) {
            codes.push_back(HIWORD(r.wParam));
        }
    }
    return codes;
}

// Records, at each close notice of the list, whether the list still showed.
class ListDialog : public TestDialog {
  public:
    using TestDialog::TestDialog;
    CComboBox box;
    std::vector<bool> shownAtClose;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND && wParam == MAKEWPARAM(1000, CBN_CLOSEUP)) {
            shownAtClose.push_back(box.GetDroppedState() != FALSE);
        }
        return TestDialog::WindowProc(message, wParam, lParam);
    }
};

// The owner applies what waited for the list to close (a port list read while
// it was open) when it hears of the close, and takes the selection then:
// every close is told, once the list no longer shows, after the pick it
// made, and a close without a pick too, with the selection as it was.
TEST(ComboBox, EveryCloseOfTheOpenListNotifiesAfterItsPick) {
    const DialogTemplate t = ControlsTemplate();
    ListDialog dlg(t);
    dlg.exchange = [&](CDataExchange* dx) { DDX_Control(dx, 1000, dlg.box); };
    std::vector<WORD> afterPick;
    std::vector<WORD> afterEscape;
    int chosenAfterEscape = CB_ERR;
    dlg.running = [&](TestDialog& d) {
        for (const char* entry : {"COM2", "COM3"}) {
            dlg.box.AddString(entry);
        }
        dlg.box.SetCurSel(0);
        auto* widget = qobject_cast<QComboBox*>(dlg.box.GetWidget());
        ASSERT_TRUE(tarvex::test::PickWithTheMouse(*widget, 1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ListNotices(d).size() >= 2; }, 2000));
        afterPick = ListNotices(d);

        widget->showPopup();
        QAbstractItemView* view = widget->view();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 2000));
        // A move in the open list and then Escape: the close picks nothing,
        // so the owner, which reads the selection at the close, keeps its
        // entry.
        QTest::keyClick(view, Qt::Key_Up);
        EXPECT_EQ(view->currentIndex().row(), 0) << "the move did not reach the open list";
        QTest::keyClick(view, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ListNotices(d).size() >= 3; }, 2000));
        QTest::qWait(50);  // nothing more comes
        afterEscape = ListNotices(d);
        chosenAfterEscape = dlg.box.GetCurSel();
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
    EXPECT_EQ(afterPick, (std::vector<WORD>{CBN_SELCHANGE, CBN_CLOSEUP}));
    EXPECT_EQ(afterEscape, (std::vector<WORD>{CBN_SELCHANGE, CBN_CLOSEUP, CBN_CLOSEUP}));
    EXPECT_EQ(dlg.shownAtClose, (std::vector<bool>{false, false}))
        << "a close was told while the list still showed";
    EXPECT_EQ(chosenAfterEscape, 1) << "Escape changed the pick";
}

// Records the up-down notifications and answers with a chosen result.
class UpDownDialog : public TestDialog {
  public:
    using TestDialog::TestDialog;
    LRESULT answer = 0;
    std::vector<NMUPDOWN> notices;

  protected:
    void OnDelta(NMHDR* hdr, LRESULT* result) {
        notices.push_back(*reinterpret_cast<NMUPDOWN*>(hdr));
        *result = answer;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(UpDownDialog, TestDialog)
ON_NOTIFY(UDN_DELTAPOS, 1030, &UpDownDialog::OnDelta)
END_MESSAGE_MAP()

TEST(UpDown, UpperArrowProposesMinusOneLowerPlusOneAndTheAnswerDecides) {
    const DialogTemplate t = ControlsTemplate();
    UpDownDialog dlg(t);
    CSpinButtonCtrl spin;
    dlg.exchange = [&](CDataExchange* dx) { DDX_Control(dx, 1030, spin); };
    std::vector<int> positions;
    HWND spinWindow = nullptr;
    dlg.running = [&](TestDialog& d) {
        spinWindow = spin.m_hWnd;
        QWidget* w = spin.GetWidget();
        const QPoint upper(w->width() / 2, 1);
        const QPoint lower(w->width() / 2, w->height() - 2);
        int lo = 0, hi = 0;
        spin.GetRange32(lo, hi);
        EXPECT_EQ(lo, 100);
        EXPECT_EQ(hi, 0);
        spin.SetPos32(50);
        QTest::mouseClick(w, Qt::LeftButton, {}, upper);
        positions.push_back(spin.GetPos32());
        QTest::mouseClick(w, Qt::LeftButton, {}, lower);
        positions.push_back(spin.GetPos32());
        QTest::mouseClick(w, Qt::LeftButton, {}, lower);
        positions.push_back(spin.GetPos32());
        static_cast<UpDownDialog&>(d).answer = 1;  // cancel from here on
        QTest::mouseClick(w, Qt::LeftButton, {}, lower);
        positions.push_back(spin.GetPos32());
        // At the top of the range the upper arrow still asks.
        static_cast<UpDownDialog&>(d).answer = 0;
        spin.SetPos32(0);
        QTest::mouseClick(w, Qt::LeftButton, {}, upper);
        positions.push_back(spin.GetPos32());
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
    ASSERT_EQ(dlg.notices.size(), 5U);
    const int deltas[] = {-1, 1, 1, 1, -1};
    const int before[] = {50, 49, 50, 51, 0};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(dlg.notices[i].iDelta, deltas[i]) << i;
        EXPECT_EQ(dlg.notices[i].iPos, before[i]) << i;
        EXPECT_EQ(dlg.notices[i].hdr.code, UDN_DELTAPOS);
        EXPECT_EQ(dlg.notices[i].hdr.idFrom, 1030U);
        EXPECT_EQ(dlg.notices[i].hdr.hwndFrom, spinWindow);
    }
    EXPECT_EQ(positions, (std::vector<int>{49, 50, 51, 51, 0}));
}

TEST(UpDown, HoldingAnArrowRepeatsTheStep) {
    const DialogTemplate t = ControlsTemplate();
    UpDownDialog dlg(t);
    dlg.running = [](TestDialog& d) {
        QWidget* w = d.GetDlgItem(1030)->GetWidget();
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() - 2));
        // Held until the step and three repeats came, however late.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return static_cast<UpDownDialog&>(d).notices.size() >= 4; }, 10000))
            << "awaited the step and three repeats";
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() - 2));
        const auto count = static_cast<UpDownDialog&>(d).notices.size();
        QTest::qWait(3 * kUpDownRepeatMs);
        EXPECT_EQ(static_cast<UpDownDialog&>(d).notices.size(), count);  // stopped at release
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
    EXPECT_GE(dlg.notices.size(), 3U);
    for (const NMUPDOWN& n : dlg.notices) {
        EXPECT_EQ(n.iDelta, 1);
    }
}

TEST(Static, NotifyStyleReportsClicksOnlyWhileEnabled) {
    const DialogTemplate t = ControlsTemplate();
    TestDialog dlg(t);
    dlg.running = [](TestDialog& d) {
        QTest::mouseClick(d.GetDlgItem(1005)->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(d.GetDlgItem(1006)->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        d.GetDlgItem(1006)->EnableWindow(TRUE);
        QTest::mouseClick(d.GetDlgItem(1006)->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
    EXPECT_EQ(dlg.Count(WM_COMMAND, MAKEWPARAM(1005, STN_CLICKED)), 1);
    EXPECT_EQ(dlg.Count(WM_COMMAND, MAKEWPARAM(1006, STN_CLICKED)), 1);  // only once enabled
}

TEST(Button, ClickNotifiesAndStateFollowsEnableAndShow) {
    const DialogTemplate t = ControlsTemplate();
    TestDialog dlg(t);
    CButton go;
    dlg.exchange = [&](CDataExchange* dx) { DDX_Control(dx, 1024, go); };
    dlg.running = [&](TestDialog& d) {
        QTest::mouseClick(go.GetWidget(), Qt::LeftButton);
        EXPECT_EQ(go.EnableWindow(FALSE), FALSE);  // was enabled
        EXPECT_FALSE(go.IsWindowEnabled());
        EXPECT_NE(go.GetStyle() & WS_DISABLED, 0U);
        QTest::mouseClick(go.GetWidget(), Qt::LeftButton);  // disabled: nothing
        EXPECT_EQ(go.EnableWindow(TRUE), TRUE);
        EXPECT_TRUE(go.IsWindowVisible());
        go.ShowWindow(SW_HIDE);
        EXPECT_FALSE(go.IsWindowVisible());
        CString text;
        go.GetWindowText(text);
        EXPECT_EQ(text.str(), "&Go");
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
    EXPECT_EQ(dlg.Count(WM_COMMAND, MAKEWPARAM(1024, BN_CLICKED)), 1);
}

}  // namespace
}  // namespace tarvex::platform::test

namespace tarvex::platform::test {
namespace {

// Counts the paints a widget receives.
class PaintCounter final : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// A readout rewritten with the text it already shows is left alone, so the
// many refreshes a second that change nothing cost no repaint; a new text
// is shown and repainted.
TEST(Edit, RewritingTheSameTextCostsNoRepaint) {
    DialogTemplate t = BasicTemplate();
    t.items = {Item("Edit", "", 1011, 10, 10, 80, 12, ES_READONLY | ES_AUTOHSCROLL | WS_BORDER)};
    TestDialog dlg(t);
    PaintCounter counter;
    int paintsAfterSame = -1;
    int paintsAfterNew = -1;
    dlg.running = [&](TestDialog& d) {
        QWidget* edit = d.GetDlgItem(1011)->GetWidget();
        edit->installEventFilter(&counter);
        d.SetDlgItemText(1011, "Running");
        EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 10000))
            << "awaited the first text's paint";
        QTest::qWait(50);  // time for any further paint of it
        counter.paints = 0;
        d.SetDlgItemText(1011, "Running");
        QTest::qWait(50);  // time for a wrong repaint to show
        paintsAfterSame = counter.paints;
        d.SetDlgItemText(1011, "Cooling");
        EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > paintsAfterSame; }, 10000))
            << "awaited the new text's paint";
        paintsAfterNew = counter.paints - paintsAfterSame;
        edit->removeEventFilter(&counter);
        CString text;
        d.GetDlgItemText(1011, text);
        EXPECT_EQ(text.str(), "Cooling");
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
    EXPECT_EQ(paintsAfterSame, 0);
    EXPECT_GT(paintsAfterNew, 0);
}

}  // namespace
}  // namespace tarvex::platform::test
