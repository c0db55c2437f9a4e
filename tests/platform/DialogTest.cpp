// Dialogs from templates: layout in dialog units, the child chain, data
// exchange, the modal loop's endings, the system menu and WM_SIZE.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "TestDialog.h"
#include "platform/ui/qt/GdiObjects.h"

using namespace tarvex;

namespace tarvex::platform::test {
namespace {

DialogTemplate FormTemplate() {
    DialogTemplate t = BasicTemplate();
    t.items = {
        Item("ComboBox", "", 1000, 7, 9, 54, 38, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
        Item("Static", "Name:", -1, 64, 26, 45, 10, SS_LEFT | WS_GROUP),
        Item("Edit", "", 1011, 109, 24, 60, 12, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP),
        Item("Button", "Go", 1024, 62, 60, 48, 14, BS_PUSHBUTTON | WS_TABSTOP),
        Item("msctls_updown32", "", 1030, 129, 89, 8, 14, UDS_ARROWKEYS),
        Item("Static", "", 1005, 7, 80, 30, 20, SS_NOTIFY | SS_BLACKFRAME | WS_DISABLED),
    };
    t.initData = {{1000, {"20Hz", "50Hz", "100Hz"}}};
    return t;
}

TEST(Dialog, ControlsArePlacedInDialogUnitsOfTheTemplateFont) {
    const DialogTemplate t = FormTemplate();
    TestDialog dlg(t);
    RECT edit{}, combo{}, dropped{}, client{};
    DialogBaseUnits units{};
    dlg.running = [&](TestDialog& d) {
        units = d.GetBaseUnits();
        d.GetDlgItem(1011)->GetWindowRect(&edit);
        d.ScreenToClient(&edit);
        d.GetDlgItem(1000)->SendMessage(CB_GETDROPPEDCONTROLRECT, 0,
                                        reinterpret_cast<LPARAM>(&dropped));
        d.ScreenToClient(&dropped);
        d.GetDlgItem(1000)->GetWindowRect(&combo);
        d.ScreenToClient(&combo);
        d.GetClientRect(&client);
        d.EndDialog(IDOK);
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);

    // The base units are those of the 15-point bold face the template names.
    LOGFONT lf = TemplateLogFont(t);
    EXPECT_EQ(lf.lfHeight, -20);
    CFont font;
    font.CreateFontIndirect(&lf);
    const QFontMetrics m(font.m_hObject->font);
    EXPECT_EQ(units.x, (m.horizontalAdvance(QString(kBaseUnitSample)) + 26) / 52);
    EXPECT_EQ(units.y, m.ascent() + m.descent());
    EXPECT_GT(units.x, 4);

    const RECT want = DialogRectToPixels(109, 24, 60, 12, units);
    EXPECT_EQ(edit.left, want.left);
    EXPECT_EQ(edit.top, want.top);
    EXPECT_EQ(edit.right, want.right);
    EXPECT_EQ(edit.bottom, want.bottom);
    const RECT box = DialogRectToPixels(7, 9, 54, 38, units);
    EXPECT_EQ(dropped.top, box.top);
    EXPECT_EQ(dropped.bottom, box.bottom);  // box and list together
    EXPECT_LT(combo.bottom, dropped.bottom);
    EXPECT_EQ(client.right, DialogXToPixels(200, units));
    EXPECT_EQ(client.bottom, DialogYToPixels(120, units));
}

TEST(Dialog, ChildChainFollowsTemplateOrderWithClassNamesAndFonts) {
    const DialogTemplate t = FormTemplate();
    TestDialog dlg(t);
    std::vector<std::string> names;
    std::vector<int> ids;
    int withDialogFont = 0;
    // The controls are made while the application's font is the dialog's;
    // what is made after them (a message box) has the application's again.
    const QFont applicationFont = QApplication::font();
    QFont applicationFontWhileRunning;
    dlg.running = [&](TestDialog& d) {
        applicationFontWhileRunning = QApplication::font();
        HFONT dialogFont = d.GetFont()->m_hObject;
        for (CWnd* c = d.GetWindow(GW_CHILD); c != nullptr; c = c->GetNextWindow()) {
            char name[64];
            GetClassName(c->m_hWnd, name, 64);
            names.emplace_back(name);
            ids.push_back(c->GetDlgCtrlID());
            withDialogFont += c->GetFont() != nullptr && c->GetFont()->m_hObject == dialogFont;
        }
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
    EXPECT_EQ(names, (std::vector<std::string>{"ComboBox", "Static", "Edit", "Button",
                                               "msctls_updown32", "Static"}));
    EXPECT_EQ(ids, (std::vector<int>{1000, -1, 1011, 1024, 1030, 1005}));
    EXPECT_EQ(withDialogFont, 6);
    EXPECT_EQ(applicationFontWhileRunning, applicationFont);
    EXPECT_NE(applicationFont, QFontFromLogFont(TemplateLogFont(t)));
}

TEST(Dialog, BaseInitialisationFillsTheListsAndExchangesTexts) {
    const DialogTemplate t = FormTemplate();
    TestDialog dlg(t);
    CComboBox rate;
    CString name = "alpha";
    dlg.exchange = [&](CDataExchange* dx) {
        DDX_Control(dx, 1000, rate);
        DDX_Text(dx, 1011, name);
    };
    std::vector<std::string> entries;
    std::string shown;
    dlg.running = [&](TestDialog& d) {
        for (int i = 0; i < rate.GetCount(); ++i) {
            CString s;
            rate.GetLBText(i, s);
            entries.push_back(s.str());
        }
        CString text;
        d.GetDlgItem(1011)->GetWindowText(text);
        shown = text.str();
        EXPECT_EQ(rate.GetCurSel(), CB_ERR);  // nothing chosen yet
        d.EndDialog(IDCANCEL);
    };
    dlg.DoModal();
    EXPECT_EQ(entries, (std::vector<std::string>{"20Hz", "50Hz", "100Hz"}));
    EXPECT_EQ(shown, "alpha");
    EXPECT_EQ(rate.m_hWnd, nullptr);  // let go when the window went
}

struct Ending {
    const char* name;
    std::function<void(TestDialog&)> act;
    INT_PTR result;
    const char* textAfter;  // the member after DoModal
};

TEST(DialogEndings, EscEnterAndCloseBoxEndTheLoopOkCopiesTextsBack) {
    auto typeInEdit = [](TestDialog& d) {
        auto* edit = qobject_cast<QLineEdit*>(d.GetDlgItem(1011)->GetWidget());
        edit->setText("typed");
        edit->setFocus();
    };
    const Ending endings[] = {
        {"Esc",
         [&](TestDialog& d) {
             typeInEdit(d);
             QTest::keyClick(d.GetDlgItem(1011)->GetWidget(), Qt::Key_Escape);
         },
         IDCANCEL, "before"},
        {"Enter on an edit",
         [&](TestDialog& d) {
             typeInEdit(d);
             QTest::keyClick(d.GetDlgItem(1011)->GetWidget(), Qt::Key_Return);
         },
         IDOK, "typed"},
        {"keypad Enter on the list",
         [&](TestDialog& d) {
             typeInEdit(d);
             QTest::keyClick(d.GetDlgItem(1000)->GetWidget(), Qt::Key_Enter, Qt::KeypadModifier);
         },
         IDOK, "typed"},
        {"close box",
         [&](TestDialog& d) {
             typeInEdit(d);
             d.GetWidget()->close();
         },
         IDCANCEL, "before"},
        {"system close", [&](TestDialog& d) { d.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); },
         IDCANCEL, "before"},
    };
    for (const Ending& e : endings) {
        const DialogTemplate t = FormTemplate();
        TestDialog dlg(t);
        CString text = "before";
        dlg.exchange = [&](CDataExchange* dx) { DDX_Text(dx, 1011, text); };
        dlg.running = e.act;
        EXPECT_EQ(dlg.DoModal(), e.result) << e.name;
        EXPECT_EQ(text.str(), e.textAfter) << e.name;
        EXPECT_EQ(dlg.m_hWnd, nullptr) << e.name;
    }
}

TEST(DialogEndings, EnterOnAFocusedPushButtonClicksItInsteadOfEnding) {
    const DialogTemplate t = FormTemplate();
    TestDialog dlg(t);
    dlg.running = [](TestDialog& d) {
        QWidget* button = d.GetDlgItem(1024)->GetWidget();
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        QTimer::singleShot(0, [&d] { d.EndDialog(7); });
    };
    EXPECT_EQ(dlg.DoModal(), 7);
    EXPECT_EQ(dlg.Count(WM_COMMAND, MAKEWPARAM(1024, BN_CLICKED)), 1);
    EXPECT_EQ(dlg.Count(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED)), 0);
}

// A template without WS_VISIBLE, such as an About box's, still gives a
// dialog that is shown while its loop runs; hidden, nothing could end it.
TEST(Dialog, ModalDialogIsShownWithoutTheVisibleStyle) {
    DialogTemplate t = FormTemplate();
    t.style &= ~WS_VISIBLE;
    TestDialog dlg(t);
    bool shown = false;
    dlg.running = [&](TestDialog& d) {
        shown = d.GetWidget()->isVisible() && d.IsWindowVisible();
        QTest::keyClick(d.GetWidget(), Qt::Key_Escape);
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(shown);
}

// The process's resident memory in KiB.
long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long sizePages = 0;
    long residentPages = 0;
    statm >> sizePages >> residentPages;
    return residentPages * (sysconf(_SC_PAGESIZE) / 1024);
}

// A box shown once (the question before a port change) leaves the memory its
// time freed with the C library, which keeps it for later use: closed, the
// dialog gives the system back the free pages.
TEST(Dialog, TheMemoryFreedWhileADialogRanIsGivenBackWhenItCloses) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory itself";
#endif
    const DialogTemplate t = FormTemplate();
    TestDialog dlg(t);
    long before = 0;
    // 16 MiB in blocks of 2 KiB, below the size the C library maps on its
    // own. One block in 512 stays, the last among them: the freed ones lie
    // between blocks in use, inside the heap, where freeing gives nothing
    // back.
    std::vector<std::unique_ptr<char[]>> staying;
    dlg.running = [&](TestDialog& d) {
        before = ResidentKiB();
        std::vector<std::unique_ptr<char[]>> blocks;
        for (int i = 0; i < 8192; ++i) {
            blocks.push_back(std::make_unique<char[]>(2048));
            std::memset(blocks.back().get(), 1, 2048);
            if (i % 512 == 511) {
                staying.push_back(std::move(blocks.back()));
            }
        }
        d.EndDialog(IDOK);
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_LT(ResidentKiB(), before + 8192) << "the 16 MiB freed stayed resident";
}

TEST(DialogEndings, EndDialogDuringInitialisationNeverRunsTheLoop) {
    const DialogTemplate t = FormTemplate();
    TestDialog dlg(t);
    dlg.initialise = [](TestDialog& d) { d.EndDialog(IDCANCEL); };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.Count(WM_DESTROY), 1);
}

TEST(DialogEndings, MissingTemplateFails) {
    CDialog dlg(4242);
    EXPECT_EQ(dlg.DoModal(), -1);
}

TEST(Dialog, ShowingMaximisedReportsTheMaximisedClientSize) {
    const DialogTemplate t = FormTemplate();
    TestDialog dlg(t);
    RECT client{};
    dlg.initialise = [](TestDialog& d) { d.ShowWindow(SW_SHOWMAXIMIZED); };
    dlg.running = [&](TestDialog& d) {
        QTest::qWait(50);
        d.GetClientRect(&client);
        EXPECT_TRUE(d.IsZoomed());
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
    const Received* last = nullptr;
    for (const auto& r : dlg.received) {
        if (r.message == WM_SIZE) {
            last = &r;
        }
    }
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->wParam, SIZE_MAXIMIZED);
    EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(last->lParam)), client.right);
    EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(last->lParam)), client.bottom);
}

// Shown maximised, the window is laid out for its maximised size only: no
// WM_SIZE tells the size it had before as maximised.
TEST(Dialog, ShowingMaximisedNeverReportsTheEarlierSizeAsMaximised) {
    const DialogTemplate t = FormTemplate();
    TestDialog dlg(t);
    RECT before{};
    RECT client{};
    dlg.initialise = [&](TestDialog& d) {
        d.GetClientRect(&before);
        d.ShowWindow(SW_SHOWMAXIMIZED);
    };
    dlg.running = [&](TestDialog& d) {
        QTest::qWait(50);
        d.GetClientRect(&client);
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
    ASSERT_NE(client.right, before.right);
    int maximisedReports = 0;
    for (const auto& r : dlg.received) {
        if (r.message == WM_SIZE && r.wParam == SIZE_MAXIMIZED) {
            ++maximisedReports;
            EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(r.lParam)), client.right);
            EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(r.lParam)), client.bottom);
        }
    }
    EXPECT_EQ(maximisedReports, 1);
}

// Picks the menu item with this text from the open popup menu.
void ChooseFromPopup(const QString& text) {
    QTimer::singleShot(20, [text] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            if (a->text() == text) {
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        menu->close();
        ADD_FAILURE() << "no item " << text.toStdString();
    });
}

TEST(SystemMenu, AppendedItemsAndStandardCommandsArriveAsSysCommand) {
    const DialogTemplate t = FormTemplate();
    TestDialog dlg(t);
    int itemsBefore = 0;
    dlg.initialise = [&](TestDialog& d) {
        CMenu* menu = d.GetSystemMenu(FALSE);
        ASSERT_NE(menu, nullptr);
        itemsBefore = menu->GetMenuItemCount();
        EXPECT_TRUE(menu->AppendMenu(MF_SEPARATOR));
        EXPECT_TRUE(menu->AppendMenu(MF_STRING, 0x10, "&About Test..."));
    };
    dlg.running = [](TestDialog& d) {
        // A right click on the background opens it.
        ChooseFromPopup("&About Test...");
        QWidget* w = d.GetWidget();
        const QPoint background(w->width() - 5, w->height() - 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, background, w->mapToGlobal(background));
        QApplication::sendEvent(w, &event);
        QTimer::singleShot(200, [&d] {
            // Alt+Space opens it as well; Close ends the dialog.
            ChooseFromPopup("&Close\tAlt+F4");
            QTest::keyClick(d.GetDlgItem(1011)->GetWidget(), Qt::Key_Space, Qt::AltModifier);
        });
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(itemsBefore, 5);
    EXPECT_EQ(dlg.Count(WM_SYSCOMMAND, 0x10), 1);
    EXPECT_EQ(dlg.Count(WM_SYSCOMMAND, SC_CLOSE), 1);
}

TEST(SystemMenu, WindowWithoutSystemMenuStyleHasNone) {
    DialogTemplate t = FormTemplate();
    t.style &= ~WS_SYSMENU;
    TestDialog dlg(t);
    dlg.initialise = [](TestDialog& d) {
        EXPECT_EQ(d.GetSystemMenu(FALSE), nullptr);
        d.EndDialog(IDOK);
    };
    dlg.DoModal();
}

}  // namespace
}  // namespace tarvex::platform::test
