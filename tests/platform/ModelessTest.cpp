// Modeless dialogs over a modal one, and the keyboard shortcuts of dialogs.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include "TestDialog.h"

using namespace tarvex;

namespace tarvex::platform::test {
namespace {

constexpr UINT kShortcutCommand = 0x0020;
constexpr ACCEL kShortcuts[] = {{FVIRTKEY | FCONTROL, 'T', kShortcutCommand}};

DialogTemplate OwnerTemplate() {
    DialogTemplate t = BasicTemplate();
    t.items = {Item("Edit", "", 1011, 10, 10, 80, 14, WS_BORDER | WS_TABSTOP)};
    return t;
}

DialogTemplate ModelessTemplate() {
    DialogTemplate t = BasicTemplate();
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE;
    t.caption = "Modeless";
    t.items = {Item("Button", "Go", 1024, 10, 10, 50, 14, BS_PUSHBUTTON | WS_TABSTOP),
               Item("Edit", "", 1011, 10, 30, 80, 14, WS_BORDER | WS_TABSTOP)};
    return t;
}

int Shortcuts(const TestDialog& d) {
    return d.Count(WM_COMMAND, MAKEWPARAM(kShortcutCommand, 1));
}

TEST(Modeless, TakesInputWhileItsOwnerWaitsInItsModalLoopAndEndsWithIt) {
    const DialogTemplate ownerTemplate = OwnerTemplate();
    const DialogTemplate modelessTemplate = ModelessTemplate();
    TestDialog owner(ownerTemplate);
    TestDialog modeless(modelessTemplate);
    bool created = false;
    bool shown = false;
    owner.running = [&](TestDialog& d) {
        created = modeless.Create(0, &d) != FALSE;
        ASSERT_TRUE(created);
        shown = modeless.GetWidget()->isVisible();
        // A click on its button and keys in its edit reach it.
        QTest::mouseClick(modeless.GetDlgItem(1024)->GetWidget(), Qt::LeftButton);
        auto* edit = qobject_cast<QLineEdit*>(modeless.GetDlgItem(1011)->GetWidget());
        edit->setFocus();
        QTest::keyClicks(edit, "abc");
        EXPECT_EQ(edit->text(), "abc");
        // The owner still takes input too.
        auto* ownerEdit = qobject_cast<QLineEdit*>(d.GetDlgItem(1011)->GetWidget());
        QTest::keyClicks(ownerEdit, "xy");
        EXPECT_EQ(ownerEdit->text(), "xy");
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(owner.DoModal(), IDOK);
    EXPECT_TRUE(created);
    EXPECT_TRUE(shown) << "WS_VISIBLE in the template shows it";
    EXPECT_EQ(modeless.Count(WM_INITDIALOG), 1);
    EXPECT_EQ(modeless.Count(WM_COMMAND, MAKEWPARAM(1024, BN_CLICKED)), 1);
    EXPECT_EQ(modeless.Count(WM_DESTROY), 1) << "the owner's end ends it";
    EXPECT_EQ(modeless.m_hWnd, nullptr);
}

TEST(Modeless, DestroyWindowEndsItAndItCanBeMadeAgain) {
    const DialogTemplate ownerTemplate = OwnerTemplate();
    const DialogTemplate modelessTemplate = ModelessTemplate();
    TestDialog owner(ownerTemplate);
    TestDialog modeless(modelessTemplate);
    owner.running = [&](TestDialog& d) {
        ASSERT_TRUE(modeless.Create(0, &d));
        EXPECT_FALSE(modeless.Create(0, &d)) << "a second window for one object";
        EXPECT_TRUE(modeless.DestroyWindow());
        EXPECT_EQ(modeless.m_hWnd, nullptr);
        EXPECT_TRUE(modeless.Create(0, &d));
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(owner.DoModal(), IDOK);
    EXPECT_EQ(modeless.Count(WM_INITDIALOG), 2);
    EXPECT_EQ(modeless.Count(WM_DESTROY), 2);
}

TEST(Shortcuts, ReachTheDialogWithTheTableFromItsControlsAndFromTheDialogsItOwns) {
    const DialogTemplate ownerTemplate = OwnerTemplate();
    const DialogTemplate modelessTemplate = ModelessTemplate();
    TestDialog owner(ownerTemplate);
    TestDialog modeless(modelessTemplate);
    owner.initialise = [](TestDialog& d) { d.SetAccelerators(kShortcuts); };
    owner.running = [&](TestDialog& d) {
        auto* ownerEdit = qobject_cast<QLineEdit*>(d.GetDlgItem(1011)->GetWidget());
        ownerEdit->setFocus();
        QTest::keyClick(ownerEdit, Qt::Key_T, Qt::ControlModifier);
        EXPECT_EQ(Shortcuts(d), 1) << "Ctrl+T on the owner's edit";
        EXPECT_EQ(ownerEdit->text(), "") << "the shortcut is not typed";
        QTest::keyClick(ownerEdit, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(ownerEdit, Qt::Key_T);
        EXPECT_EQ(Shortcuts(d), 1) << "Ctrl+Shift+T and T are other keys";
        EXPECT_EQ(ownerEdit->text(), "t");

        ASSERT_TRUE(modeless.Create(0, &d));
        QWidget* modelessEdit = modeless.GetDlgItem(1011)->GetWidget();
        QTest::keyClick(modelessEdit, Qt::Key_T, Qt::ControlModifier);
        EXPECT_EQ(Shortcuts(d), 2) << "Ctrl+T in the owned dialog goes to the owner";
        EXPECT_EQ(Shortcuts(modeless), 0);
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(owner.DoModal(), IDOK);
}

TEST(Shortcuts, HomeAndEndAreKeysOfATableAndAreNotTypedIntoAControl) {
    constexpr UINT kHome = 0x0031;
    constexpr UINT kEnd = 0x0032;
    static constexpr ACCEL kKeys[] = {{FVIRTKEY, VK_HOME, kHome}, {FVIRTKEY, VK_END, kEnd}};
    const DialogTemplate ownerTemplate = OwnerTemplate();
    TestDialog owner(ownerTemplate);
    owner.initialise = [](TestDialog& d) { d.SetAccelerators(kKeys); };
    owner.running = [&](TestDialog& d) {
        auto* edit = qobject_cast<QLineEdit*>(d.GetDlgItem(1011)->GetWidget());
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_End);
        EXPECT_EQ(d.Count(WM_COMMAND, MAKEWPARAM(kHome, 1)), 1);
        EXPECT_EQ(d.Count(WM_COMMAND, MAKEWPARAM(kEnd, 1)), 2);
        QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
        EXPECT_EQ(d.Count(WM_COMMAND, MAKEWPARAM(kHome, 1)), 1) << "Shift+Home is another key";
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(owner.DoModal(), IDOK);
}

}  // namespace
}  // namespace tarvex::platform::test
