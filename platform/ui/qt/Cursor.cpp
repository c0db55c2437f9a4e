// Confining the pointer. On X11 the pointer is grabbed for one of our windows
// with confinement to an input-only window that covers the rectangle and sits
// below every other window; the grab reports events to their own windows as
// usual (owner events), so the program sees its mouse input unchanged. Other
// window systems offer no such confinement to programs.
#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QWindow>

#include <cmath>
#include <cstdlib>

#include "platform/ui/DevicePixels.h"
#include "platform/ui/Wnd.h"

using namespace tarvex;

namespace {

struct Confinement {
    xcb_connection_t* connection = nullptr;
    xcb_window_t area = XCB_WINDOW_NONE;
};

Confinement& Current() {
    static Confinement current;  // UI thread only
    return current;
}

void Release() {
    Confinement& c = Current();
    if (c.connection == nullptr) {
        return;
    }
    xcb_ungrab_pointer(c.connection, XCB_CURRENT_TIME);
    xcb_destroy_window(c.connection, c.area);
    xcb_flush(c.connection);
    c = Confinement{};
}

xcb_connection_t* X11Connection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

// The framework's screen coordinates are Qt's logical pixels; the X server
// counts device pixels. The window's origin, known in both, ties the two
// together for a screen whose device-pixel ratio is not 1.
RECT ToDevicePixels(const RECT& logical, const QWindow& window, xcb_connection_t* connection,
                    xcb_window_t root) {
    const QPoint logicalOrigin = window.mapToGlobal(QPoint(0, 0));
    platform::PixelMapping mapping{logicalOrigin.x(), logicalOrigin.y(), logicalOrigin.x(),
                                   logicalOrigin.y(), window.devicePixelRatio()};
    const xcb_translate_coordinates_cookie_t cookie = xcb_translate_coordinates(
        connection, static_cast<xcb_window_t>(window.winId()), root, 0, 0);
    if (xcb_translate_coordinates_reply_t* reply =
            xcb_translate_coordinates_reply(connection, cookie, nullptr)) {
        mapping.deviceX = reply->dst_x;
        mapping.deviceY = reply->dst_y;
        free(reply);  // NOLINT: xcb replies are malloc'd
    } else {
        mapping.deviceX = static_cast<int>(std::lround(logicalOrigin.x() * mapping.ratio));
        mapping.deviceY = static_cast<int>(std::lround(logicalOrigin.y() * mapping.ratio));
    }
    return platform::LogicalToDevice(logical, mapping);
}

}  // namespace

BOOL ClipCursor(const RECT* rect) {
    Release();
    if (rect == nullptr) {
        return TRUE;
    }
    xcb_connection_t* connection = X11Connection();
    QWindow* window = QGuiApplication::focusWindow();
    if (connection == nullptr || window == nullptr || rect->right <= rect->left ||
        rect->bottom <= rect->top) {
        return FALSE;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    const RECT device = ToDevicePixels(*rect, *window, connection, screen->root);
    if (device.right <= device.left || device.bottom <= device.top) {
        return FALSE;
    }
    const xcb_window_t area = xcb_generate_id(connection);
    const uint32_t values[] = {1};  // override-redirect: the window manager leaves it alone
    xcb_create_window(
        connection, XCB_COPY_FROM_PARENT, area, screen->root, static_cast<int16_t>(device.left),
        static_cast<int16_t>(device.top), static_cast<uint16_t>(device.right - device.left),
        static_cast<uint16_t>(device.bottom - device.top), 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
    const uint32_t below[] = {XCB_STACK_MODE_BELOW};
    xcb_configure_window(connection, area, XCB_CONFIG_WINDOW_STACK_MODE, below);
    xcb_map_window(connection, area);
    const auto mask =
        static_cast<uint16_t>(XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                              XCB_EVENT_MASK_POINTER_MOTION);
    const xcb_grab_pointer_cookie_t cookie = xcb_grab_pointer(
        connection, 1, static_cast<xcb_window_t>(window->winId()), mask, XCB_GRAB_MODE_ASYNC,
        XCB_GRAB_MODE_ASYNC, area, XCB_NONE, XCB_CURRENT_TIME);
    xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(connection, cookie, nullptr);
    const bool grabbed = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
    free(reply);  // NOLINT: xcb replies are malloc'd
    if (!grabbed) {
        xcb_destroy_window(connection, area);
        xcb_flush(connection);
        return FALSE;
    }
    Current() = Confinement{connection, area};
    return TRUE;
}
