// Message boxes on the real widgets: the buttons a type asks for, the
// default button and Enter, what Esc and the close box answer, the owner's
// timers ticking while the box waits, and the owner taking no input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "TestDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/qt/NativeWindow.h"

using namespace tarvex;

namespace tarvex::platform::test {
namespace {

constexpr UINT_PTR kOwnerTimer = 5;

// Runs `act` on the box once it is shown; the box is the active modal window.
void WhenTheBoxShows(QWidget* owner, const std::function<void(QWidget&)>& act) {
    QTimer::singleShot(0, [owner, act] {
        QWidget* box = nullptr;
        for (int i = 0; i < 200 && box == nullptr; ++i) {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && modal != owner && modal->isVisible()) {
                box = modal;
            } else {
                QTest::qWait(5);
            }
        }
        ASSERT_NE(box, nullptr) << "no box was shown";
        box->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(box));
        act(*box);
    });
}

std::vector<QPushButton*> ButtonsLeftToRight(QWidget& box) {
    std::vector<QPushButton*> buttons;
    for (QPushButton* b : box.findChildren<QPushButton*>()) {
        buttons.push_back(b);
    }
    std::sort(buttons.begin(), buttons.end(),
              [](const QPushButton* a, const QPushButton* b) { return a->x() < b->x(); });
    return buttons;
}

std::vector<std::string> Texts(const std::vector<QPushButton*>& buttons) {
    std::vector<std::string> texts;
    for (const QPushButton* b : buttons) {
        texts.push_back(b->text().toStdString());
    }
    return texts;
}

QPushButton* ButtonNamed(QWidget& box, const char* text) {
    for (QPushButton* b : ButtonsLeftToRight(box)) {
        if (b->text() == QString::fromLatin1(text)) {
            return b;
        }
    }
    return nullptr;
}

DialogTemplate OwnerTemplate() {
    DialogTemplate t = BasicTemplate();
    t.items = {Item("Button", "Act", 1001, 7, 7, 50, 14, WS_TABSTOP)};
    return t;
}

// The question that a program asks before it does something it cannot take
// back: Yes or No, No the default. Esc and the close box give no answer;
// the owner's timer goes on ticking and the owner takes no clicks while the
// box waits; Enter answers with the focused default, No.
TEST(MessageBox, YesNoWaitsForAnAnswerWhileTheOwnersTimersTick) {
    const DialogTemplate t = OwnerTemplate();
    TestDialog owner(t);
    int answer = 0;
    int ticksWhileOpen = 0;
    owner.running = [&](TestDialog& d) {
        d.SetTimer(kOwnerTimer, 10);
        WhenTheBoxShows(d.GetWidget(), [&](QWidget& box) {
            EXPECT_EQ(box.windowTitle().toStdString(), "Question");
            const std::vector<QPushButton*> buttons = ButtonsLeftToRight(box);
            EXPECT_EQ(Texts(buttons), (std::vector<std::string>{"Yes", "No"}));
            ASSERT_EQ(buttons.size(), 2U);
            EXPECT_EQ(box.focusWidget(), buttons[1]) << "No, the default, has the focus";

            const int ticksBefore = d.Count(WM_TIMER, kOwnerTimer);
            QTest::keyClick(box.focusWidget(), Qt::Key_Escape);
            box.close();  // the window manager's close box
            QTest::mouseClick(d.GetDlgItem(1001)->GetWidget(), Qt::LeftButton);
            QTest::qWait(200);
            EXPECT_TRUE(box.isVisible()) << "Esc or the close box answered a Yes/No question";
            ticksWhileOpen = d.Count(WM_TIMER, kOwnerTimer) - ticksBefore;

            QTest::keyClick(box.focusWidget(), Qt::Key_Return);
        });
        answer =
            MessageBox(d.m_hWnd, "Go on?", "Question", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
        d.KillTimer(kOwnerTimer);
        d.EndDialog(IDOK);
    };
    owner.DoModal();
    EXPECT_EQ(answer, IDNO);
    EXPECT_GE(ticksWhileOpen, 5) << "the owner's timer stopped while the box was open";
    EXPECT_EQ(owner.Count(WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED)), 0)
        << "the owner took a click while the box was open";
}

struct AnswerCase {
    const char* name;
    UINT type;
    std::function<void(QWidget&)> answerWith;
    int expected;
};

TEST(MessageBox, EachButtonEscAndTheCloseBoxAnswerAsTheTypeSays) {
    const auto click = [](const char* text) {
        return [text](QWidget& box) {
            QPushButton* b = ButtonNamed(box, text);
            ASSERT_NE(b, nullptr) << text;
            QTest::mouseClick(b, Qt::LeftButton);
        };
    };
    const auto key = [](Qt::Key k) {
        return [k](QWidget& box) { QTest::keyClick(box.focusWidget(), k); };
    };
    const AnswerCase cases[] = {
        {"yes/no: Yes clicked", MB_YESNO | MB_DEFBUTTON2, click("Yes"), IDYES},
        {"yes/no: No clicked", MB_YESNO, click("No"), IDNO},
        {"yes/no: Enter on the first default", MB_YESNO | MB_ICONQUESTION, key(Qt::Key_Return),
         IDYES},
        {"yes/no: Tab to No, then Enter", MB_YESNO,
         [](QWidget& box) {
             QTest::keyClick(box.focusWidget(), Qt::Key_Tab);
             QTest::keyClick(box.focusWidget(), Qt::Key_Return);
         },
         IDNO},
        {"ok: Esc", MB_OK | MB_ICONINFORMATION, key(Qt::Key_Escape), IDOK},
        {"ok/cancel: Esc", MB_OKCANCEL, key(Qt::Key_Escape), IDCANCEL},
        {"ok/cancel: close box", MB_OKCANCEL, [](QWidget& box) { box.close(); }, IDCANCEL},
        {"ok/cancel: OK", MB_OKCANCEL, click("OK"), IDOK},
        {"yes/no/cancel: No", MB_YESNOCANCEL | MB_DEFBUTTON3, click("No"), IDNO},
        {"yes/no/cancel: Enter on Cancel", MB_YESNOCANCEL | MB_DEFBUTTON3, key(Qt::Key_Return),
         IDCANCEL},
    };
    for (const AnswerCase& c : cases) {
        const DialogTemplate t = OwnerTemplate();
        TestDialog owner(t);
        int answer = 0;
        owner.running = [&](TestDialog& d) {
            WhenTheBoxShows(d.GetWidget(), c.answerWith);
            answer = MessageBox(d.m_hWnd, "Text", "Caption", c.type);
            d.EndDialog(IDOK);
        };
        owner.DoModal();
        EXPECT_EQ(answer, c.expected) << c.name;
    }
}

// The text is shown whole, beside the icon, above a row of buttons; the box
// sits over the middle of its owner.
TEST(MessageBox, ShowsItsTextWholeAboveTheButtonsCentredOverItsOwner) {
    const DialogTemplate t = OwnerTemplate();
    TestDialog owner(t);
    const std::string text = "The engine is not stopped. Close the program anyway?";
    owner.running = [&](TestDialog& d) {
        WhenTheBoxShows(d.GetWidget(), [&](QWidget& box) {
            QWidget* label = nullptr;
            QWidget* icon = nullptr;
            for (QWidget* child : box.findChildren<QWidget*>()) {
                if (qobject_cast<QPushButton*>(child) != nullptr) {
                    continue;
                }
                NativeWindow* window = NativeWindow::FromWidget(child);
                ASSERT_NE(window, nullptr);
                (window->Text() == text ? label : icon) = child;
            }
            ASSERT_NE(label, nullptr) << "the text is not shown";
            ASSERT_NE(icon, nullptr) << "no icon beside the text";
            EXPECT_NE(StaticIcon(*NativeWindow::FromWidget(icon)), nullptr);
            const QFontMetrics metrics(label->font());
            EXPECT_GE(label->width(), metrics.horizontalAdvance(QString::fromStdString(text)))
                << "the text is cut";
            EXPECT_LE(icon->geometry().right(), label->x());
            for (QPushButton* b : ButtonsLeftToRight(box)) {
                EXPECT_GE(b->y(), label->geometry().bottom()) << "a button over the text";
                EXPECT_LE(b->geometry().right(), box.width());
            }
            const QPoint boxMiddle = box.geometry().center();
            const QPoint ownerMiddle = d.GetWidget()->geometry().center();
            EXPECT_LE((boxMiddle - ownerMiddle).manhattanLength(), 4);
            QTest::keyClick(box.focusWidget(), Qt::Key_Return);
        });
        EXPECT_EQ(MessageBox(d.m_hWnd, text.c_str(), "Caption", MB_OK | MB_ICONWARNING), IDOK);
        d.EndDialog(IDOK);
    };
    owner.DoModal();
}

}  // namespace
}  // namespace tarvex::platform::test
