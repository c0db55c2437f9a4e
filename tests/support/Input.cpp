#include "tests/support/Input.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

using namespace tarvex;

namespace tarvex::test {

void ClickAt(CWnd& control, QPoint point) {
    QTest::mouseClick(control.GetWidget(), Qt::LeftButton, Qt::NoModifier, point);
}

void Press(CWnd& control, QPoint point) {
    QTest::mousePress(control.GetWidget(), Qt::LeftButton, Qt::NoModifier, point);
}

void Move(CWnd& control, QPoint point) {
    QTest::mouseMove(control.GetWidget(), point);
}

void Release(CWnd& control, QPoint point) {
    QTest::mouseRelease(control.GetWidget(), Qt::LeftButton, Qt::NoModifier, point);
}

void Wheel(CWnd& control, int angleDelta) {
    QWidget* widget = control.GetWidget();
    const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent wheel(local, widget->mapToGlobal(local), QPoint(), QPoint(0, angleDelta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

void Leave(CWnd& control) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(control.GetWidget(), &leave);
}

QPoint Centre(const CWnd& control) {
    CRect client;
    control.GetClientRect(&client);
    return {client.Width() / 2, client.Height() / 2};
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        QTest::qWait(5);
    }
    return true;
}

}  // namespace tarvex::test
