#include "platform/ui/qt/NativeWindow.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/ui/Wnd.h"

namespace tarvex::platform {

namespace {

std::unordered_set<const NativeWindow*>& LiveWindows() {
    static std::unordered_set<const NativeWindow*> live;
    return live;
}

constexpr const char* kWindowProperty = "platformNativeWindow";

UINT KeyStateFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    UINT flags = 0;
    if (buttons & Qt::LeftButton) {
        flags |= MK_LBUTTON;
    }
    if (buttons & Qt::RightButton) {
        flags |= MK_RBUTTON;
    }
    if (buttons & Qt::MiddleButton) {
        flags |= MK_MBUTTON;
    }
    if (modifiers & Qt::ShiftModifier) {
        flags |= MK_SHIFT;
    }
    if (modifiers & Qt::ControlModifier) {
        flags |= MK_CONTROL;
    }
    return flags;
}

// The operator's input: every event that would become a mouse or keyboard
// message, or the context menu that a right click or the menu key asks for.
bool IsInputEvent(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

LPARAM PackPoint(QPoint p) {
    return MAKELPARAM(static_cast<WORD>(static_cast<short>(p.x())),
                      static_cast<WORD>(static_cast<short>(p.y())));
}

}  // namespace

const QEvent::Type NativeWindow::kWakeEvent =
    static_cast<QEvent::Type>(QEvent::registerEventType());

std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

bool IsLiveLocked(const NativeWindow* window) {
    return LiveWindows().contains(window);
}

void PostToTopLevelLocked(UINT message, WPARAM wParam, LPARAM lParam) {
    for (const NativeWindow* window : LiveWindows()) {
        if (window->Parent() == nullptr) {
            // The registry keeps the windows as const keys; the windows
            // themselves are not const.
            const_cast<NativeWindow*>(window)->EnqueuePosted(message, wParam, lParam,
                                                             /*coalesce=*/true);
        }
    }
}

// ---- bridge -------------------------------------------------------------------

bool WindowBridge::eventFilter(QObject* watched, QEvent* event) {
    return window_.FilterEvent(watched, event);
}

bool WindowBridge::event(QEvent* event) {
    if (event->type() == NativeWindow::kWakeEvent) {
        window_.DrainCrossThreadWork();
        return true;
    }
    return QObject::event(event);
}

void WindowBridge::timerEvent(QTimerEvent* event) {
    window_.DeliverTick(event->timerId());
}

// ---- life -----------------------------------------------------------------------

NativeWindow::NativeWindow(std::string className, int id, DWORD style, DWORD exStyle,
                           NativeWindow* parent)
    : className_(std::move(className)),
      id_(id),
      style_(style),
      exStyle_(exStyle),
      parent_(parent),
      bridge_(std::make_unique<WindowBridge>(*this)) {
    const std::lock_guard lock(RegistryMutex());
    LiveWindows().insert(this);
}

NativeWindow::~NativeWindow() {
    {
        const std::lock_guard lock(RegistryMutex());
        LiveWindows().erase(this);
    }
    children_.clear();
    if (attached_ != nullptr) {
        attached_->m_hWnd = nullptr;
        attached_ = nullptr;
    }
    wrapper_.reset();
    if (widget_) {
        widget_->removeEventFilter(bridge_.get());
        widget_->setProperty(kWindowProperty, QVariant());
    }
    if (ownedTopLevel_) {
        ownedTopLevel_.reset();
    } else if (widget_) {
        delete widget_;  // a child widget; its parent would delete it later
    }
    bridge_.reset();
}

void NativeWindow::Create(std::unique_ptr<QWidget> widget) {
    widget_ = widget.get();
    widget_->setProperty(kWindowProperty, QVariant::fromValue(static_cast<void*>(this)));
    widget_->setMouseTracking(true);
    widget_->installEventFilter(bridge_.get());
    if (widget_->parentWidget() == nullptr) {
        ownedTopLevel_ = std::move(widget);
    } else {
        (void)widget.release();  // owned by its parent widget from here on
    }
}

NativeWindow* NativeWindow::FromWidget(const QWidget* widget) noexcept {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        const QVariant v = w->property(kWindowProperty);
        if (v.isValid()) {
            return static_cast<NativeWindow*>(v.value<void*>());
        }
    }
    return nullptr;
}

NativeWindow* NativeWindow::TopLevel() noexcept {
    NativeWindow* w = this;
    while (w->parent_ != nullptr) {
        w = w->parent_;
    }
    return w;
}

void NativeWindow::SetStyleBits(DWORD bits, bool on) noexcept {
    style_ = on ? (style_ | bits) : (style_ & ~bits);
}

NativeWindow& NativeWindow::AddChild(std::unique_ptr<NativeWindow> child) {
    children_.push_back(std::move(child));
    return *children_.back();
}

NativeWindow* NativeWindow::FirstChild() const noexcept {
    return children_.empty() ? nullptr : children_.front().get();
}

NativeWindow* NativeWindow::NextSibling() const noexcept {
    if (parent_ == nullptr) {
        return nullptr;
    }
    const auto& siblings = parent_->children_;
    for (std::size_t i = 0; i + 1 < siblings.size(); ++i) {
        if (siblings[i].get() == this) {
            return siblings[i + 1].get();
        }
    }
    return nullptr;
}

NativeWindow* NativeWindow::PreviousSibling() const noexcept {
    if (parent_ == nullptr) {
        return nullptr;
    }
    const auto& siblings = parent_->children_;
    for (std::size_t i = 1; i < siblings.size(); ++i) {
        if (siblings[i].get() == this) {
            return siblings[i - 1].get();
        }
    }
    return nullptr;
}

NativeWindow* NativeWindow::ChildById(int id) const noexcept {
    for (const auto& child : children_) {
        if (child->id_ == id) {
            return child.get();
        }
    }
    return nullptr;
}

void NativeWindow::DestroyChild(NativeWindow* child) {
    const auto it = std::find_if(children_.begin(), children_.end(),
                                 [child](const auto& c) { return c.get() == child; });
    if (it == children_.end()) {
        return;
    }
    (*it)->SendDestroy();
    children_.erase(it);
}

void NativeWindow::SendDestroy() {
    Dispatch(WM_DESTROY, 0, 0);
    for (const auto& child : children_) {
        child->SendDestroy();
    }
}

CWnd* NativeWindow::Wrapper() {
    if (!wrapper_) {
        wrapper_ = std::make_unique<CWnd>();
        wrapper_->m_hWnd = this;
    }
    return wrapper_.get();
}

// ---- messages -------------------------------------------------------------------

LRESULT NativeWindow::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    if (attached_ != nullptr) {
        return attached_->WindowProc(message, wParam, lParam);
    }
    return DefProc(message, wParam, lParam);
}

bool NativeWindow::LeaveToQt(UINT message) noexcept {
    if (eventContext_ != nullptr && eventContext_->message == message) {
        eventContext_->leftToQt = true;
        return true;
    }
    return false;
}

bool NativeWindow::DispatchEvent(UINT message, WPARAM wParam, LPARAM lParam) {
    EventContext context{message, false};
    EventContext* const outer = eventContext_;
    eventContext_ = &context;
    Dispatch(message, wParam, lParam);
    eventContext_ = outer;
    return !context.leftToQt;
}

void NativeWindow::NotifyParent(WORD code) {
    if (parent_ != nullptr) {
        parent_->Dispatch(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id_), code),
                          reinterpret_cast<LPARAM>(this));
    }
}

LRESULT NativeWindow::DefProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETTEXT:
            SetText(lParam != 0 ? reinterpret_cast<const char*>(lParam) : "");
            return TRUE;
        case WM_GETTEXT: {
            const std::string text = Text();
            auto* buffer = reinterpret_cast<char*>(lParam);
            const auto capacity = static_cast<std::size_t>(wParam);
            if (buffer == nullptr || capacity == 0) {
                return 0;
            }
            const std::size_t n = std::min(text.size(), capacity - 1);
            std::copy_n(text.data(), n, buffer);
            buffer[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(Text().size());
        case WM_SETFONT:
            SetFont(reinterpret_cast<HFONT>(wParam));
            if (LOWORD(static_cast<std::uintptr_t>(lParam)) != 0 && widget_) {
                widget_->update();
            }
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(font_.get());
        case WM_SETICON:
            return reinterpret_cast<LRESULT>(SetIcon(wParam, reinterpret_cast<HICON>(lParam)));
        case WM_ERASEBKGND:
        case WM_ICONERASEBKGND:
            return 1;
        case WM_DEVICECHANGE:
            return TRUE;
        case WM_MOUSEWHEEL:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_PAINT:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_KEYDOWN:
        case WM_CONTEXTMENU:
            LeaveToQt(message);
            return 0;
        default:
            return 0;
    }
}

// ---- geometry, text, font ----------------------------------------------------

void NativeWindow::Move(int x, int y, int width, int height) {
    if (widget_) {
        widget_->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
    }
}

RECT NativeWindow::ScreenRect() const {
    if (!widget_) {
        return RECT{0, 0, 0, 0};
    }
    if (widget_->isWindow()) {
        const QRect g = widget_->frameGeometry();
        return RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    }
    const QPoint origin = widget_->mapToGlobal(QPoint(0, 0));
    return RECT{origin.x(), origin.y(), origin.x() + widget_->width(),
                origin.y() + widget_->height()};
}

void NativeWindow::SetText(const std::string& text) {
    text_ = text;
}

void NativeWindow::SetFont(HFONT font) {
    font_ = GdiRef<FontObject>(font);
    if (widget_) {
        widget_->setFont(font != nullptr ? font->font : QFontFromLogFont(DefaultLogFont()));
        FontChanged();
    }
}

std::shared_ptr<QImage> NativeWindow::Surface() {
    const QSize size = widget_ ? widget_->size() : QSize(0, 0);
    if (!surface_ || surface_->size() != size) {
        auto fresh = std::make_shared<QImage>(size, QImage::Format_RGB32);
        fresh->fill(Qt::white);
        if (surface_ && !fresh->isNull()) {
            QPainter p(fresh.get());
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, *surface_);
        }
        surface_ = std::move(fresh);
    }
    return surface_;
}

HICON NativeWindow::SetIcon(WPARAM kind, HICON icon) {
    HICON& slot = (kind == ICON_BIG) ? bigIcon_ : smallIcon_;
    HICON previous = std::exchange(slot, icon);
    if (widget_ && widget_->isWindow()) {
        QIcon qicon;
        for (HICON i : {bigIcon_, smallIcon_}) {
            if (i != nullptr) {
                qicon.addPixmap(QPixmap::fromImage(i->image));
            }
        }
        widget_->setWindowIcon(qicon);
    }
    return previous;
}

HICON NativeWindow::Icon(WPARAM kind) const noexcept {
    return kind == ICON_BIG ? bigIcon_ : smallIcon_;
}

// ---- Qt events ------------------------------------------------------------------

bool NativeWindow::FilterEvent(QObject* watched, QEvent* event) {
    if (watched != widget_) {
        return false;
    }
    if (IsInputEvent(event->type())) {
        // Input that a window may not take becomes no message here; messages
        // sent to the window directly still reach it.
        if (UnderForeignModal()) {
            return true;  // the owner of a waiting dialog takes nothing at all
        }
        if (!EnabledWithAncestors()) {
            // Qt passes a disabled widget's mouse input on to the parent, as
            // the platform does; a key never belongs to a disabled window.
            return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
        }
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return HandleMouse(static_cast<QMouseEvent*>(event));
        case QEvent::Wheel:
            return HandleWheel(static_cast<QWheelEvent*>(event));
        case QEvent::Leave:
            if (trackLeave_) {
                trackLeave_ = false;
                Dispatch(WM_MOUSELEAVE, 0, 0);
            }
            return false;
        case QEvent::FocusIn:
            DispatchEvent(WM_SETFOCUS, 0, 0);
            return false;
        case QEvent::FocusOut: {
            NativeWindow* next = FromWidget(QApplication::focusWidget());
            DispatchEvent(WM_KILLFOCUS, reinterpret_cast<WPARAM>(next == this ? nullptr : next), 0);
            return false;
        }
        case QEvent::Paint:
            return HandlePaint();
        case QEvent::Resize:
            SendSizeIfChanged();
            return false;
        case QEvent::WindowStateChange:
            if (widget_->isMinimized()) {
                SendSizeIfChanged();
            } else {
                if (!painted_ && widget_->isMaximized()) {
                    sizeBeforeMaximised_ = widget_->size();
                }
                // The new size may follow in a later resize event; report then.
                QMetaObject::invokeMethod(
                    bridge_.get(), [this] { SendSizeIfChanged(); }, Qt::QueuedConnection);
            }
            return false;
        case QEvent::Close:
            if (widget_->isWindow()) {
                event->ignore();
                Dispatch(WM_SYSCOMMAND, SC_CLOSE, 0);
                return true;
            }
            return false;
        case QEvent::KeyPress:
            return HandleKey(static_cast<QKeyEvent*>(event));
        case QEvent::ContextMenu:
            return HandleContextMenu(static_cast<QContextMenuEvent*>(event));
        default:
            return false;
    }
}

bool NativeWindow::EnabledWithAncestors() const {
    // A disabled window, or one inside a disabled window, gets no mouse or
    // keyboard input at all.
    for (const NativeWindow* w = this; w != nullptr; w = w->parent_) {
        if ((w->style_ & WS_DISABLED) != 0) {
            return false;
        }
    }
    return true;
}

bool NativeWindow::UnderForeignModal() const {
    // While a dialog or message box waits for an answer, the windows under
    // it, its owner among them, take no input.
    // A modeless window owned by the waiting one is above it and takes
    // input as the waiting one does.
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || widget_ == nullptr) {
        return false;
    }
    for (const QWidget* w = widget_->window(); w != nullptr;
         w = w->parentWidget() != nullptr ? w->parentWidget()->window() : nullptr) {
        if (w == modal) {
            return false;
        }
    }
    return true;
}

bool NativeWindow::HandleMouse(QMouseEvent* event) {
    UINT message = WM_MOUSEMOVE;
    const bool right = event->button() == Qt::RightButton;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (event->button() != Qt::LeftButton && !right) {
                return false;
            }
            message = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
            break;
        case QEvent::MouseButtonRelease:
            if (event->button() != Qt::LeftButton && !right) {
                return false;
            }
            message = right ? WM_RBUTTONUP : WM_LBUTTONUP;
            break;
        default:
            break;
    }
    const LPARAM point = PackPoint(event->position().toPoint());
    const bool handled =
        DispatchEvent(message, KeyStateFlags(event->buttons(), event->modifiers()), point);
    if (handled) {
        event->accept();
    }
    return handled;
}

bool NativeWindow::HandleWheel(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        return false;
    }
    const WPARAM wParam =
        MAKEWPARAM(static_cast<WORD>(KeyStateFlags(event->buttons(), event->modifiers())),
                   static_cast<WORD>(static_cast<short>(std::clamp(delta, -32768, 32767))));
    const bool handled =
        DispatchEvent(WM_MOUSEWHEEL, wParam, PackPoint(event->globalPosition().toPoint()));
    if (handled) {
        event->accept();
    }
    return handled;
}

bool NativeWindow::HandlePaint() {
    painted_ = true;
    if (std::exchange(stateReportDue_, false)) {
        // Told after this paint: a layout is not made while the window paints.
        QMetaObject::invokeMethod(
            bridge_.get(), [this] { SendSizeIfChanged(); }, Qt::QueuedConnection);
    }
    inPaintEvent_ = true;
    const bool handled = DispatchEvent(WM_PAINT, 0, 0);
    inPaintEvent_ = false;
    if (handled && surface_ && widget_) {
        QPainter painter(widget_);
        painter.drawImage(0, 0, *surface_);
    }
    // Every paint draws the whole client area afresh, so the pixels need not
    // outlive the event: kept, they would hold a second copy of each
    // self-drawn control for the life of the window (over 2 MB for the tiles
    // and the stick of a maximised panel).
    surface_.reset();
    return handled;
}

bool NativeWindow::HandleContextMenu(QContextMenuEvent* event) {
    const bool handled = DispatchEvent(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(this),
                                       PackPoint(event->globalPos()));
    if (handled) {
        event->accept();
    }
    return handled;
}

bool NativeWindow::HandleKey(QKeyEvent* event) {
    // Dialog keys are the top-level window's business.
    NativeWindow* top = TopLevel();
    return top != this ? top->HandleKey(event) : false;
}

void NativeWindow::SendSizeIfChanged() {
    if (!widget_) {
        return;
    }
    SizeReport report{SIZE_RESTORED, widget_->width(), widget_->height()};
    if (widget_->isWindow()) {
        if (widget_->isMinimized()) {
            report = {SIZE_MINIMIZED, 0, 0};
        } else if (widget_->isMaximized()) {
            report.type = SIZE_MAXIMIZED;
        }
    }
    if (report.type == lastSize_.type && report.cx == lastSize_.cx && report.cy == lastSize_.cy) {
        return;
    }
    if (!painted_ && report.type == SIZE_MAXIMIZED && widget_->size() == sizeBeforeMaximised_) {
        stateReportDue_ = true;
        return;
    }
    stateReportDue_ = false;
    lastSize_ = report;
    Dispatch(WM_SIZE, report.type,
             MAKELPARAM(static_cast<WORD>(report.cx), static_cast<WORD>(report.cy)));
}

// ---- posting and timers ---------------------------------------------------------

void NativeWindow::EnqueuePosted(UINT message, WPARAM wParam, LPARAM lParam, bool coalesce) {
    bool wake = false;
    {
        const std::lock_guard lock(crossMutex_);
        if (coalesce && std::any_of(posted_.begin(), posted_.end(), [&](const Posted& p) {
                return p.message == message && p.wParam == wParam && p.lParam == lParam;
            })) {
            return;
        }
        posted_.push_back({message, wParam, lParam});
        wake = !std::exchange(wakePending_, true);
    }
    if (wake) {
        QCoreApplication::postEvent(bridge_.get(), new QEvent(kWakeEvent));
    }
}

void NativeWindow::ArmTimer(UINT_PTR id, UINT elapseMs) {
    bool wake = false;
    {
        const std::lock_guard lock(crossMutex_);
        armed_[id] = Armed{std::max<UINT>(elapseMs, 1), ++timerGeneration_};
        wake = !std::exchange(wakePending_, true);
    }
    if (wake) {
        QCoreApplication::postEvent(bridge_.get(), new QEvent(kWakeEvent));
    }
}

bool NativeWindow::DisarmTimer(UINT_PTR id) {
    bool existed = false;
    bool wake = false;
    {
        const std::lock_guard lock(crossMutex_);
        existed = armed_.erase(id) > 0;
        if (existed) {
            wake = !std::exchange(wakePending_, true);
        }
    }
    if (wake) {
        QCoreApplication::postEvent(bridge_.get(), new QEvent(kWakeEvent));
    }
    return existed;
}

void NativeWindow::DrainCrossThreadWork() {
    std::deque<Posted> batch;
    {
        const std::lock_guard lock(crossMutex_);
        batch.swap(posted_);
        wakePending_ = false;
    }
    SyncTimers();
    for (const Posted& p : batch) {
        Dispatch(p.message, p.wParam, p.lParam);
    }
}

void NativeWindow::SyncTimers() {
    std::map<UINT_PTR, Armed> wanted;
    {
        const std::lock_guard lock(crossMutex_);
        wanted = armed_;
    }
    for (auto it = running_.begin(); it != running_.end();) {
        const auto w = wanted.find(it->first);
        if (w == wanted.end() || w->second.generation != it->second.generation) {
            bridge_->killTimer(it->second.qtTimerId);
            it = running_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [id, armed] : wanted) {
        if (!running_.contains(id)) {
            const int qtId =
                bridge_->startTimer(static_cast<int>(armed.elapseMs), Qt::PreciseTimer);
            if (qtId != 0) {
                running_[id] = Running{qtId, armed.generation};
            }
        }
    }
}

void NativeWindow::DeliverTick(int qtTimerId) {
    const auto it = std::find_if(running_.begin(), running_.end(), [qtTimerId](const auto& r) {
        return r.second.qtTimerId == qtTimerId;
    });
    if (it == running_.end()) {
        bridge_->killTimer(qtTimerId);
        return;
    }
    const UINT_PTR id = it->first;
    bool current = false;
    {
        // A tick of an arming that has since been disarmed or replaced is dropped.
        const std::lock_guard lock(crossMutex_);
        const auto armed = armed_.find(id);
        current = armed != armed_.end() && armed->second.generation == it->second.generation;
    }
    if (current) {
        Dispatch(WM_TIMER, id, 0);
    } else {
        SyncTimers();
    }
}

// ---- system menu ------------------------------------------------------------------

CMenu* NativeWindow::SystemMenu(bool revert) {
    if ((style_ & WS_SYSMENU) == 0) {
        return nullptr;
    }
    if (revert || !systemMenu_) {
        systemMenuItems_ = std::make_unique<MenuObject>();
        systemMenuItems_->items = {
            {MF_STRING, SC_RESTORE, "&Restore"},     {MF_STRING, SC_MINIMIZE, "Mi&nimize"},
            {MF_STRING, SC_MAXIMIZE, "Ma&ximize"},   {MF_SEPARATOR, 0, ""},
            {MF_STRING, SC_CLOSE, "&Close\tAlt+F4"},
        };
        systemMenu_ = std::make_unique<CMenu>();
        systemMenu_->m_hMenu = systemMenuItems_.get();
    }
    return revert ? nullptr : systemMenu_.get();
}

void NativeWindow::ShowSystemMenu(QPoint globalPos) {
    CMenu* menu = SystemMenu(false);
    if (menu == nullptr || !widget_) {
        return;
    }
    // Shown from the event loop, not from inside the input event that asked.
    QMetaObject::invokeMethod(
        bridge_.get(),
        [this, globalPos] {
            if (!widget_ || !systemMenuItems_) {
                return;
            }
            QMenu popup(widget_);
            const bool minimized = widget_->isMinimized();
            const bool maximized = widget_->isMaximized();
            for (const MenuItem& item : systemMenuItems_->items) {
                if ((item.flags & MF_SEPARATOR) != 0) {
                    popup.addSeparator();
                    continue;
                }
                QAction* action = popup.addAction(QString::fromStdString(item.text));
                action->setData(QVariant::fromValue<qulonglong>(item.id));
                bool enabled = (item.flags & (MF_GRAYED | MF_DISABLED)) == 0;
                if (item.id == SC_RESTORE) {
                    enabled = enabled && (minimized || maximized);
                } else if (item.id == SC_MINIMIZE) {
                    enabled = enabled && !minimized && (style_ & WS_MINIMIZEBOX) != 0;
                } else if (item.id == SC_MAXIMIZE) {
                    enabled = enabled && !maximized && (style_ & WS_MAXIMIZEBOX) != 0;
                }
                action->setEnabled(enabled);
            }
            QAction* chosen = popup.exec(globalPos);
            if (chosen != nullptr && widget_) {
                Dispatch(WM_SYSCOMMAND, static_cast<WPARAM>(chosen->data().toULongLong()),
                         PackPoint(globalPos));
            }
        },
        Qt::QueuedConnection);
}

}  // namespace tarvex::platform
