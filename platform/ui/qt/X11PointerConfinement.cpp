#include "platform/ui/qt/X11PointerConfinement.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/ui/DevicePixels.h"

namespace tarvex::platform {

namespace {

// xcb replies are malloc'd and are the caller's to free.
struct FreeReply {
    void operator()(void* reply) const noexcept {
        free(reply);  // NOLINT: allocated by xcb with malloc
    }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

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
    PixelMapping mapping{logicalOrigin.x(), logicalOrigin.y(), logicalOrigin.x(), logicalOrigin.y(),
                         window.devicePixelRatio()};
    const Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection,
        xcb_translate_coordinates(connection, static_cast<xcb_window_t>(window.winId()), root, 0,
                                  0),
        nullptr));
    if (origin != nullptr) {
        mapping.deviceX = origin->dst_x;
        mapping.deviceY = origin->dst_y;
    } else {
        mapping.deviceX = static_cast<int>(std::lround(logicalOrigin.x() * mapping.ratio));
        mapping.deviceY = static_cast<int>(std::lround(logicalOrigin.y() * mapping.ratio));
    }
    return LogicalToDevice(logical, mapping);
}

// XInput2 coordinates are 16.16 fixed point; the whole pixel is the floor.
LONG WholePixel(xcb_input_fp1616_t fixed) noexcept {
    return static_cast<LONG>(fixed >> 16);
}
xcb_input_fp1616_t Fixed(LONG pixel) noexcept {
    return static_cast<xcb_input_fp1616_t>(static_cast<uint32_t>(pixel) << 16U);
}

// The buttons held as the event happened, from its button mask: for a
// release, the released button is still among them.
int ButtonsHeld(const xcb_input_button_press_event_t& event) {
    // The mask follows the event's fixed part; xcb reads it from there.
    const uint32_t* mask = xcb_input_button_press_button_mask(&event);
    int held = 0;
    for (int i = 0; i < xcb_input_button_press_button_mask_length(&event); ++i) {
        held += std::popcount(mask[i]);
    }
    return held;
}

// One confinement at a time, for one window. The object lives from the
// first confinement until the application ends, and sees every event of
// Qt's connection while it lives; only while it warps does it act on them.
class Confinement final : public QAbstractNativeEventFilter {
  public:
    explicit Confinement(xcb_connection_t* connection) : connection_(connection) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~Confinement() override { End(); }
    Confinement(const Confinement&) = delete;
    Confinement& operator=(const Confinement&) = delete;

    [[nodiscard]] bool Begin(QWindow& window, const RECT& logical);
    void End();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    // The grab's result: the server's status, or -1 when no reply came.
    [[nodiscard]] int GrabConfined(QWindow& window);
    [[nodiscard]] bool StartWarping();
    void OnPointerEvent(const xcb_input_button_press_event_t& event);
    // Warps the pointer at `at` (device pixels) back into the rectangle
    // when it is outside.
    void KeepInside(POINT at);
    void Watch(QWindow& window);

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    RECT device_{};                        // the rectangle in the root's device pixels
    xcb_window_t area_ = XCB_WINDOW_NONE;  // the core grab's confining window
    bool warping_ = false;
    uint8_t inputOpcode_ = 0;            // XInput2's major opcode on this connection
    xcb_input_device_id_t pointer_ = 0;  // the master pointer that is warped
    QPointer<QWindow> window_;
    QMetaObject::Connection focusWatch_;
    QMetaObject::Connection visibilityWatch_;
};

std::unique_ptr<Confinement>& Current() {
    static std::unique_ptr<Confinement> current;  // UI thread only
    return current;
}

// Runs as the application ends, while its connection to the server is still
// open.
void DropConfinement() {
    Current().reset();
}

bool Confinement::Begin(QWindow& window, const RECT& logical) {
    End();
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    device_ = ToDevicePixels(logical, window, connection_, root_);
    if (device_.right <= device_.left || device_.bottom <= device_.top) {
        return false;
    }
    const int status = GrabConfined(window);
    if (status != XCB_GRAB_STATUS_SUCCESS &&
        !(status == XCB_GRAB_STATUS_ALREADY_GRABBED && StartWarping())) {
        return false;
    }
    Watch(window);
    return true;
}

int Confinement::GrabConfined(QWindow& window) {
    const xcb_window_t area = xcb_generate_id(connection_);
    const uint32_t overrideRedirect[] = {1};  // the window manager leaves it alone
    xcb_create_window(
        connection_, XCB_COPY_FROM_PARENT, area, root_, static_cast<int16_t>(device_.left),
        static_cast<int16_t>(device_.top), static_cast<uint16_t>(device_.right - device_.left),
        static_cast<uint16_t>(device_.bottom - device_.top), 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, overrideRedirect);
    const uint32_t below[] = {XCB_STACK_MODE_BELOW};
    xcb_configure_window(connection_, area, XCB_CONFIG_WINDOW_STACK_MODE, below);
    xcb_map_window(connection_, area);
    // Owner events: the grab reports events to their own windows as usual,
    // so the program sees its mouse input unchanged.
    const auto mask =
        static_cast<uint16_t>(XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                              XCB_EVENT_MASK_POINTER_MOTION);
    const Reply<xcb_grab_pointer_reply_t> grab(xcb_grab_pointer_reply(
        connection_,
        xcb_grab_pointer(connection_, 1, static_cast<xcb_window_t>(window.winId()), mask,
                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, area, XCB_NONE,
                         XCB_CURRENT_TIME),
        nullptr));
    const int status = grab != nullptr ? grab->status : -1;
    if (status == XCB_GRAB_STATUS_SUCCESS) {
        area_ = area;
    } else {
        xcb_destroy_window(connection_, area);
        xcb_flush(connection_);
    }
    return status;
}

bool Confinement::StartWarping() {
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection_, &xcb_input_id);
    if (input == nullptr || input->present == 0) {
        return false;
    }
    // The client pointer is the master pointer whose press Qt's connection
    // holds: the one to keep inside.
    const Reply<xcb_input_xi_get_client_pointer_reply_t> client(
        xcb_input_xi_get_client_pointer_reply(
            connection_, xcb_input_xi_get_client_pointer(connection_, XCB_WINDOW_NONE), nullptr));
    if (client == nullptr || client->deviceid == 0) {
        return false;
    }
    inputOpcode_ = input->major_opcode;
    pointer_ = client->deviceid;
    warping_ = true;
    // Qt takes all the events it has read through the filter before the
    // widgets hear of the press: motions that came with the press have gone
    // by unwatched. Where they took the pointer, the server knows.
    const Reply<xcb_input_xi_query_pointer_reply_t> now(xcb_input_xi_query_pointer_reply(
        connection_, xcb_input_xi_query_pointer(connection_, root_, pointer_), nullptr));
    if (now != nullptr) {
        KeepInside(POINT{WholePixel(now->root_x), WholePixel(now->root_y)});
    }
    return true;
}

void Confinement::Watch(QWindow& window) {
    window_ = &window;
    focusWatch_ =
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, [this](QWindow* focus) {
            if (focus != window_) {
                End();
            }
        });
    visibilityWatch_ = QObject::connect(
        &window, &QWindow::visibilityChanged, [this](QWindow::Visibility visibility) {
            if (visibility == QWindow::Hidden || visibility == QWindow::Minimized) {
                End();
            }
        });
}

void Confinement::End() {
    QObject::disconnect(focusWatch_);
    QObject::disconnect(visibilityWatch_);
    window_.clear();
    warping_ = false;
    if (area_ != XCB_WINDOW_NONE) {
        xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        xcb_destroy_window(connection_, area_);
        xcb_flush(connection_);
        area_ = XCB_WINDOW_NONE;
    }
}

bool Confinement::nativeEventFilter(const QByteArray& eventType, void* message,
                                    qintptr* /*result*/) {
    if (!warping_ || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7FU) != XCB_GE_GENERIC) {
        return false;
    }
    const auto* generic = static_cast<const xcb_ge_generic_event_t*>(message);
    if (generic->extension != inputOpcode_) {
        return false;
    }
    if (generic->event_type == XCB_INPUT_MOTION ||
        generic->event_type == XCB_INPUT_BUTTON_RELEASE) {
        OnPointerEvent(*static_cast<const xcb_input_button_press_event_t*>(message));
    }
    return false;  // Qt handles every event as usual
}

void Confinement::OnPointerEvent(const xcb_input_button_press_event_t& event) {
    if (event.deviceid != pointer_) {
        return;
    }
    // The press's grab ends with the release of its last button. A motion
    // with no button held means it has ended unseen (the server ends it when
    // the window is unmapped): from then on the pointer is free.
    const int held = ButtonsHeld(event);
    if (held == 0 || (event.event_type == XCB_INPUT_BUTTON_RELEASE && held == 1)) {
        End();
        return;
    }
    if (event.event_type != XCB_INPUT_MOTION) {
        return;
    }
    KeepInside(POINT{WholePixel(event.root_x), WholePixel(event.root_y)});
}

void Confinement::KeepInside(POINT at) {
    const POINT inside = NearestPixelInside(device_, at);
    if (inside.x == at.x && inside.y == at.y) {
        return;
    }
    xcb_input_xi_warp_pointer(connection_, XCB_WINDOW_NONE, root_, 0, 0, 0, 0, Fixed(inside.x),
                              Fixed(inside.y), pointer_);
    xcb_flush(connection_);
}

}  // namespace

bool ConfineX11Pointer(QWindow& window, const RECT& logical) {
    ReleaseX11Pointer();
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr) {
        return false;
    }
    std::unique_ptr<Confinement>& current = Current();
    if (current == nullptr) {
        current = std::make_unique<Confinement>(connection);
        qAddPostRoutine(DropConfinement);
    }
    return current->Begin(window, logical);
}

void ReleaseX11Pointer() {
    if (Current() != nullptr) {
        Current()->End();
    }
}

}  // namespace tarvex::platform
