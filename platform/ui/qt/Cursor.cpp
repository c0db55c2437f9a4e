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

BOOL ClipCursor(const RECT* rect) {
    platform::ReleaseX11Pointer();
    if (rect == nullptr) {
        return TRUE;
    }
    QWindow* window = QGuiApplication::focusWindow();
    if (window == nullptr || rect->right <= rect->left || rect->bottom <= rect->top) {
        return FALSE;
    }
    return platform::ConfineX11Pointer(*window, *rect) ? TRUE : FALSE;
}
