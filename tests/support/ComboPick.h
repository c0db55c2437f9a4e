// Picks an entry of a drop-down list the way the operator does: the list is
// opened and the entry clicked with the mouse.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>

namespace tarvex::test {

// True once the list has closed on the pick.
[[nodiscard]] inline bool PickWithTheMouse(QComboBox& box, int index) {
    box.showPopup();
    QAbstractItemView* view = box.view();
    if (view == nullptr || !QTest::qWaitFor([&] { return view->isVisible(); }, 2000)) {
        return false;
    }
    // An open list takes no release within a double-click interval of its
    // opening (that release would be the one of the click that opened it).
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QPoint entry = view->visualRect(box.model()->index(index, 0)).center();
    QTest::mouseMove(view->viewport(), entry);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, entry);
    return QTest::qWaitFor([&] { return !view->isVisible(); }, 2000);
}

}  // namespace tarvex::test
