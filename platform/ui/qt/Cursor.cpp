// Confining the pointer. The rectangle comes in Qt's logical screen pixels;
// only X11 offers programs a way to keep the pointer in it (see
// X11PointerConfinement.h). Qt offers widgets no way to the pointer
// constraints of a Wayland compositor, and the offscreen platform has no
// pointer: there the pointer stays free and ClipCursor says so.
#include <QGuiApplication>
#include <QWindow>

#include "platform/ui/Wnd.h"
#include "platform/ui/qt/X11PointerConfinement.h"

using namespace tarvex;

namespace {

// The window that shows the rectangle: the confinement is for it whether or
// not it has the focus yet, since a press that activates a window comes
// before the window hears that it has the focus.
QWindow* WindowShowing(const RECT& rect) {
    const QPoint centre((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    if (QWindow* window = QGuiApplication::topLevelAt(centre)) {
        return window;
    }
    return QGuiApplication::focusWindow();
}

}  // namespace

BOOL ClipCursor(const RECT* rect) {
    platform::ReleaseX11Pointer();
    if (rect == nullptr) {
        return TRUE;
    }
    QWindow* window = WindowShowing(*rect);
    if (window == nullptr || rect->right <= rect->left || rect->bottom <= rect->top) {
        return FALSE;
    }
    return platform::ConfineX11Pointer(*window, *rect) ? TRUE : FALSE;
}
