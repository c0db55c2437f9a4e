#include "platform/ui/win32/WindowMap.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "platform/ui/Dialog.h"

namespace tarvex::platform {
namespace {

constexpr const wchar_t* kObjectProperty = L"platform.object";
constexpr const wchar_t* kProcedureProperty = L"platform.procedure";

// Wheel turns that a child window already saw: the child's default
// processing passes an unhandled turn up to its parent, which must then not
// hand it to the child under the pointer a second time.
thread_local int g_wheelInChild = 0;

struct PendingNotice {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    friend bool operator<(const PendingNotice& a, const PendingNotice& b) {
        return std::tie(a.window, a.message, a.wParam, a.lParam) <
               std::tie(b.window, b.message, b.wParam, b.lParam);
    }
};

struct Notices {
    std::mutex mutex;
    std::set<PendingNotice> pending;
    std::atomic<std::size_t> count{0};  // lets every other message pass without the lock
};

Notices& PendingNotices() {
    static Notices notices;
    return notices;
}

// Called on the window's thread as the message arrives: from now on an
// equal notice is worth posting again.
void ClearNotice(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Notices& n = PendingNotices();
    if (n.count.load(std::memory_order_acquire) == 0) {
        return;
    }
    const std::lock_guard lock(n.mutex);
    n.pending.erase(PendingNotice{window, message, wParam, lParam});
    n.count.store(n.pending.size(), std::memory_order_release);
}

// What is known of one timer of one window: the latest request made for it
// (its serial number, whether it arms or kills, and the period), and whether
// it counts as killed, so that its ticks are dropped.
struct TimerState {
    std::uint64_t latest = 0;
    bool armRequested = false;
    UINT elapseMs = 0;
    bool killed = false;
};

struct Timers {
    std::mutex mutex;
    std::uint64_t serial = 0;
    std::map<std::pair<HWND, UINT_PTR>, TimerState> byId;
    std::atomic<std::size_t> killedCount{0};  // lets every other tick pass without the lock
};

Timers& TimerTable() {
    static Timers timers;
    return timers;
}

// The private message that carries a timer request to the window's thread:
// wParam is the timer's id, lParam the request's serial number.
UINT TimerRequestMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"tarvex.platform.timer-request");
    return message;
}

bool OnWindowThread(HWND window) {
    return ::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId();
}

void CountKilledLocked(Timers& t) {
    std::size_t killed = 0;
    for (const auto& entry : t.byId) {
        killed += entry.second.killed ? 1 : 0;
    }
    t.killedCount.store(killed, std::memory_order_release);
}

// Records a request as the latest for the timer; the caller holds the lock.
std::uint64_t RecordRequestLocked(Timers& t, HWND window, UINT_PTR id, bool arm, UINT elapseMs) {
    TimerState& state = t.byId[{window, id}];
    state.latest = ++t.serial;
    state.armRequested = arm;
    state.elapseMs = elapseMs;
    if (!arm) {
        state.killed = true;
    }
    CountKilledLocked(t);
    return state.latest;
}

// Carries out a request on the window's thread; the caller holds the lock.
UINT_PTR CarryOutLocked(Timers& t, HWND window, UINT_PTR id) {
    TimerState& state = t.byId[{window, id}];
    if (!state.armRequested) {
        return ::KillTimer(window, id);
    }
    const UINT_PTR armed = ::SetTimer(window, id, state.elapseMs, nullptr);
    if (armed != 0) {
        state.killed = false;
        CountKilledLocked(t);
    }
    return armed;
}

// A posted request, as it arrives on the window's thread: carried out when
// no later one was made meanwhile.
void OnTimerRequest(HWND window, UINT_PTR id, std::uint64_t serial) {
    Timers& t = TimerTable();
    const std::lock_guard lock(t.mutex);
    const auto found = t.byId.find({window, id});
    if (found != t.byId.end() && found->second.latest == serial) {
        CarryOutLocked(t, window, id);
    }
}

// Makes a request: carried out at once on the window's thread, else posted
// there. The result is the system's on the window's thread, else whether
// the request could be posted.
UINT_PTR RequestTimer(HWND window, UINT_PTR id, bool arm, UINT elapseMs) {
    Timers& t = TimerTable();
    const std::lock_guard lock(t.mutex);
    const std::uint64_t serial = RecordRequestLocked(t, window, id, arm, elapseMs);
    if (OnWindowThread(window)) {
        return CarryOutLocked(t, window, id);
    }
    const BOOL posted =
        ::PostMessageW(window, TimerRequestMessage(), id, static_cast<LPARAM>(serial));
    return posted != FALSE ? 1 : 0;
}

bool IsKilledTimer(HWND window, UINT_PTR id) {
    Timers& t = TimerTable();
    if (t.killedCount.load(std::memory_order_acquire) == 0) {
        return false;
    }
    const std::lock_guard lock(t.mutex);
    const auto found = t.byId.find({window, id});
    return found != t.byId.end() && found->second.killed;
}

// A window's timers end with it, and so does what is known of them.
void ForgetTimers(HWND window) {
    Timers& t = TimerTable();
    const std::lock_guard lock(t.mutex);
    for (auto it = t.byId.begin(); it != t.byId.end();) {
        it = it->first.first == window ? t.byId.erase(it) : std::next(it);
    }
    CountKilledLocked(t);
}

// The framework tells a window of a change in the machine's devices as
// WM_DEVICECHANGE with DBT_DEVNODES_CHANGED. The system's notice of that
// kind can come before the driver of a new adapter has written its port
// into the serial-device map; the notices of a port's arrival and removal
// (DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE, broadcast to every top-level
// window for ports) come after. Each of them counts as a change too, and a
// second after the last change the window is told once more, so that a new
// adapter always appears.
// https://learn.microsoft.com/windows/win32/devio/wm-devicechange
// https://learn.microsoft.com/windows/win32/devio/dbt-devicearrival
// https://learn.microsoft.com/windows/win32/devio/dbt-devnodes-changed
constexpr UINT_PTR kDeviceSettleTimer = 0x7A5D0001;  // the framework's own timer id
constexpr UINT kDeviceSettleMs = 1000;

bool IsDeviceChange(WPARAM eventType) {
    return eventType == DBT_DEVNODES_CHANGED || eventType == DBT_DEVICEARRIVAL ||
           eventType == DBT_DEVICEREMOVECOMPLETE;
}

// A change of devices as the window's object is told of it, and the second
// look a while later.
LRESULT TellOfDeviceChange(HWND window, CWnd* object, WPARAM eventType) {
    ::SetTimer(window, kDeviceSettleTimer, kDeviceSettleMs, nullptr);
    const LRESULT result = object->WindowProc(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    return eventType == DBT_DEVNODES_CHANGED ? result : TRUE;
}

LRESULT TellOfSettledDevices(HWND window, CWnd* object) {
    ::KillTimer(window, kDeviceSettleTimer);
    object->WindowProc(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    return 0;
}

// A top-level window moved to a monitor of another DPI (or whose monitor's
// scale changed) takes the rectangle the system suggests, which keeps it
// the same size to the eye; the window then lays out in WM_SIZE. Unless a
// dialog turned it off, the dialog manager of a per-monitor (v2) aware
// program then scales the dialog's font and its controls to the new DPI in
// its default handling of the message.
// https://learn.microsoft.com/windows/win32/hidpi/wm-dpichanged
// https://learn.microsoft.com/windows/win32/hidpi/high-dpi-desktop-application-development-on-windows
void TakeSuggestedRectangle(HWND window, LPARAM lParam) {
    const auto* suggested = reinterpret_cast<const RECT*>(lParam);
    if (suggested == nullptr || (::GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) != 0) {
        return;
    }
    ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

constexpr const wchar_t* kLayOutAfterDpiChangeProperty = L"platform.layout-after-dpi-change";

// A window that lays itself out but could not turn the dialog manager's
// scaling off is told its size once more after the default handling of
// WM_DPICHANGED, so that its own layout is the last. A maximised window
// keeps its pixel size on a change of scale, so no later WM_SIZE would
// come to put its controls back.
bool LaysOutAfterDpiChange(HWND window) {
    return ::GetPropW(window, kLayOutAfterDpiChangeProperty) != nullptr;
}

void TellSizeAgain(HWND window) {
    RECT client{};
    if (::GetClientRect(window, &client) == FALSE) {
        return;
    }
    const WPARAM kind = ::IsZoomed(window) != FALSE ? SIZE_MAXIMIZED : SIZE_RESTORED;
    ::SendMessageW(window, WM_SIZE, kind, MAKELPARAM(client.right, client.bottom));
}

LRESULT HandleDpiChange(HWND window, CWnd* object, WPARAM wParam, LPARAM lParam) {
    TakeSuggestedRectangle(window, lParam);
    const LRESULT result = object->WindowProc(WM_DPICHANGED, wParam, lParam);
    if (LaysOutAfterDpiChange(window) && ::IsWindow(window) != FALSE &&
        ::IsIconic(window) == FALSE) {
        TellSizeAgain(window);
    }
    return result;
}

// A wheel turn that reaches a top-level window (its focus was on a control
// that does not take the wheel) goes to the attached child under the
// pointer, as with the system's own "scroll the window under the pointer".
bool ForwardWheelToChildUnderPointer(HWND window, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (g_wheelInChild > 0 || (::GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) != 0) {
        return false;
    }
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::ScreenToClient(window, &at);
    HWND child = ::ChildWindowFromPointEx(
        window, at, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED | CWP_SKIPTRANSPARENT);
    if (child == nullptr || child == window || AttachedObject(child) == nullptr) {
        return false;
    }
    *result = ::SendMessageW(child, WM_MOUSEWHEEL, wParam, lParam);
    return true;
}

// A closed drop-down list takes no wheel: its default procedure would pick
// the next entry and notify at once, and the system sends the wheel to the
// window under the pointer, so a stray notch while scrolling past it would
// change what the owner is using (the serial port of a running engine). The
// open list scrolls in its own list window, which is not subclassed here.
// https://learn.microsoft.com/windows/win32/inputdev/wm-mousewheel
// https://learn.microsoft.com/windows/win32/controls/cb-getdroppedstate
bool IsClosedComboBox(HWND window) {
    wchar_t className[16] = {};
    if (::GetClassNameW(window, className, 16) == 0 || ::lstrcmpiW(className, L"ComboBox") != 0) {
        return false;
    }
    return ::SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0) == FALSE;
}

LRESULT CALLBACK SubclassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* object = AttachedObject(window);
    WNDPROC original = OriginalProcedure(window);
    if (object == nullptr) {
        return original != nullptr ? ::CallWindowProcW(original, window, message, wParam, lParam)
                                   : ::DefWindowProcW(window, message, wParam, lParam);
    }
    ClearNotice(window, message, wParam, lParam);
    if (message == WM_TIMER && lParam == 0 && IsKilledTimer(window, wParam)) {
        return 0;
    }
    if (message == WM_DEVICECHANGE && IsDeviceChange(wParam)) {
        return TellOfDeviceChange(window, object, wParam);
    }
    if (message == WM_TIMER && wParam == kDeviceSettleTimer && lParam == 0) {
        return TellOfSettledDevices(window, object);
    }
    if (message == WM_DPICHANGED) {
        return HandleDpiChange(window, object, wParam, lParam);
    }
    if (message == TimerRequestMessage()) {
        OnTimerRequest(window, wParam, static_cast<std::uint64_t>(lParam));
        return 0;
    }
    if (message == WM_MOUSEWHEEL && IsClosedComboBox(window)) {
        return 0;
    }
    if (message == WM_MOUSEWHEEL) {
        LRESULT forwarded = 0;
        if (ForwardWheelToChildUnderPointer(window, wParam, lParam, &forwarded)) {
            return forwarded;
        }
    }
    if (message == WM_NCDESTROY) {
        const LRESULT result = object->WindowProc(message, wParam, lParam);
        ForgetTimers(window);
        ::RemovePropW(window, kLayOutAfterDpiChangeProperty);
        DetachObject(window, object);
        object->m_hWnd = nullptr;
        return result;
    }
    const bool child = (::GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) != 0;
    if (message == WM_MOUSEWHEEL && child) {
        ++g_wheelInChild;
        const LRESULT result = object->WindowProc(message, wParam, lParam);
        --g_wheelInChild;
        return result;
    }
    return object->WindowProc(message, wParam, lParam);
}

struct Wrappers {
    std::mutex mutex;
    std::map<HWND, std::unique_ptr<CWnd>> byWindow;
};

Wrappers& WrapperTable() {
    static Wrappers table;
    return table;
}

}  // namespace

CWnd* AttachedObject(HWND window) noexcept {
    return window != nullptr ? static_cast<CWnd*>(::GetPropW(window, kObjectProperty)) : nullptr;
}

WNDPROC OriginalProcedure(HWND window) noexcept {
    return window != nullptr ? reinterpret_cast<WNDPROC>(::GetPropW(window, kProcedureProperty))
                             : nullptr;
}

bool AttachObject(HWND window, CWnd* object) {
    if (window == nullptr || object == nullptr || !::IsWindow(window) ||
        AttachedObject(window) != nullptr) {
        return false;
    }
    if (::SetPropW(window, kObjectProperty, object) == FALSE) {
        return false;
    }
    // A window subclassed before keeps its original procedure: it was never
    // given back (someone else had subclassed it after us).
    if (OriginalProcedure(window) == nullptr) {
        const auto before = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
            window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProcedure)));
        ::SetPropW(window, kProcedureProperty, reinterpret_cast<HANDLE>(before));
    }
    object->m_hWnd = window;
    return true;
}

bool DetachObject(HWND window, const CWnd* object) {
    if (window == nullptr || AttachedObject(window) != object) {
        return false;
    }
    ::RemovePropW(window, kObjectProperty);
    const WNDPROC original = OriginalProcedure(window);
    const auto current = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(window, GWLP_WNDPROC));
    // Only our own procedure can be taken out again; if another one sits on
    // top of it, ours stays and passes everything through.
    if (original != nullptr && current == &SubclassProcedure) {
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        ::RemovePropW(window, kProcedureProperty);
    }
    return true;
}

CWnd* WrapperObject(HWND window) {
    if (window == nullptr) {
        return nullptr;
    }
    Wrappers& table = WrapperTable();
    const std::lock_guard lock(table.mutex);
    // Wrappers of windows that are gone are dropped here, so that a window
    // handle the system hands out again gets a fresh wrapper.
    for (auto it = table.byWindow.begin(); it != table.byWindow.end();) {
        it = ::IsWindow(it->first) ? std::next(it) : table.byWindow.erase(it);
    }
    std::unique_ptr<CWnd>& wrapper = table.byWindow[window];
    if (!wrapper) {
        wrapper = std::make_unique<CWnd>();
        wrapper->m_hWnd = window;
    }
    return wrapper.get();
}

bool LayOutAgainAfterDpiChanges(HWND window) {
    return window != nullptr &&
           ::SetPropW(window, kLayOutAfterDpiChangeProperty, reinterpret_cast<HANDLE>(1)) != FALSE;
}

bool MarkNoticePending(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (AttachedObject(window) == nullptr) {
        return true;  // no object to see it arrive: every notice is posted
    }
    Notices& n = PendingNotices();
    const std::lock_guard lock(n.mutex);
    const bool inserted = n.pending.insert(PendingNotice{window, message, wParam, lParam}).second;
    n.count.store(n.pending.size(), std::memory_order_release);
    return inserted;
}

UINT_PTR ArmTimer(HWND window, UINT_PTR id, UINT elapseMs) {
    if (const UINT_PTR armed = RequestTimer(window, id, true, elapseMs); armed != 0) {
        return id != 0 ? id : 1;  // the system's own result for id 0 is 1
    }
    return 0;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    return RequestTimer(window, id, false, 0) != 0 ? TRUE : FALSE;
}

INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_INITDIALOG) {
        return FALSE;  // the attached object has seen it already
    }
    auto* object = reinterpret_cast<CDialog*>(lParam);
    if (object == nullptr || !AttachObject(dialog, object)) {
        return TRUE;
    }
    return static_cast<INT_PTR>(object->WindowProc(message, wParam, lParam));
}

}  // namespace tarvex::platform
