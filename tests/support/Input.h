// Real input for the window tests: mouse and wheel events delivered to a
// control's Qt widget the way the operator's hand would, and a wait that keeps
// the event loop running. Shared by every test that drives the window
// framework's controls, so that all of them press, drag and wheel alike.
#pragma once

#include <QPoint>
#include <chrono>
#include <functional>

#include "platform/ui/Afx.h"

namespace tarvex::test {

// A press, move, release or click with the left button at `point`, in the
// control's client coordinates.
void ClickAt(CWnd& control, QPoint point);
void Press(CWnd& control, QPoint point);
void Move(CWnd& control, QPoint point);
void Release(CWnd& control, QPoint point);
// One wheel turn of `angleDelta` eighths of a degree (120 = one notch) over
// the control's centre.
void Wheel(CWnd& control, int angleDelta);
// The pointer leaves the control.
void Leave(CWnd& control);
// Centre of a control's client area.
[[nodiscard]] QPoint Centre(const CWnd& control);

// Lets the loop run until `done` holds or `timeout` passes; whether it held.
[[nodiscard]] bool WaitUntil(const std::function<bool()>& done,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace tarvex::test
